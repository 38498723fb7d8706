# Compiles SOURCE for syntax only and checks the outcome.
#   EXPECT=pass: the compiler must succeed.
#   EXPECT=fail: the compiler must fail AND its output must match REASON.
# FLAGS, a list, goes to the compiler in front of the source; STD names the language, by
# default c++2b, the name that GCC 12 and clang 14 both know (clang 14 has no c++23).
# CODEGEN=ON compiles to an object (thrown away) instead, so that the optimiser's own
# warnings count too.
if(NOT STD)
    set(STD c++2b)
endif()
set(mode -fsyntax-only)
if(CODEGEN)
    set(mode -c -o /dev/null)
endif()
execute_process(
    COMMAND ${COMPILER} -std=${STD} ${mode} -I${INCLUDE_DIR} ${FLAGS} ${SOURCE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
if(EXPECT STREQUAL "pass")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "expected ${SOURCE} to compile, it failed:\n${out}")
    endif()
elseif(EXPECT STREQUAL "fail")
    if(status EQUAL 0)
        message(FATAL_ERROR "expected ${SOURCE} to be rejected, it compiled")
    endif()
    if(NOT out MATCHES "${REASON}")
        message(FATAL_ERROR "${SOURCE} was rejected, but not for the reason '${REASON}':\n${out}")
    endif()
else()
    message(FATAL_ERROR "EXPECT must be pass or fail")
endif()
message(STATUS "${SOURCE}: ${EXPECT} as expected")
