# Fails when a library archive refers to a transcendental function of the C library: vyra's
# bits must not depend on the platform's cos, sin, acos, pow and the like.
# cmake -DNM=nm "-DARCHIVES=a.a;b.a" -P no_libm_transcendentals.cmake
# fma too: the correctly rounded functions' fused copies must get it as an instruction (a call
# would be a slow software fma on processors without the instruction).
set(names sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh sincos exp exp2
    exp10 expm1 log log2 log10 log1p logb pow cbrt hypot erf erfc tgamma lgamma fma)
list(JOIN names "|" alternatives)
set(pattern "^(__)?(${alternatives})[fl]?(_finite)?$")
set(found "")
foreach(archive ${ARCHIVES})
    execute_process(COMMAND ${NM} -u ${archive} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} -u ${archive} failed")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line ${lines})
        string(REGEX REPLACE "^ *U +" "" symbol "${line}")
        string(REGEX REPLACE "@.*$" "" symbol "${symbol}")
        if(symbol MATCHES "${pattern}")
            list(APPEND found "${archive}: ${symbol}")
        endif()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "C library transcendental functions referenced:\n  ${text}")
endif()
message(STATUS "No C library transcendental function referenced")
