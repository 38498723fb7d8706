# Compiles SOURCE for syntax only and checks the outcome.
#   EXPECT=pass: the compiler must succeed.
#   EXPECT=fail: the compiler must fail AND its output must match REASON.
# FLAGS, a list, goes to the compiler in front of the source.
execute_process(
    COMMAND ${COMPILER} -std=c++23 -fsyntax-only -I${INCLUDE_DIR} ${FLAGS} ${SOURCE}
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
