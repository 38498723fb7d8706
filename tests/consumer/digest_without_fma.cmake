# Runs the digest program as it is and with glibc's FMA and AVX2 code switched off (what an
# x86-64 processor without FMA runs); the two outputs must be equal, byte for byte.
# cmake -DPROGRAM=vyra_consumer_digest -P digest_without_fma.cmake
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE normal RESULT_VARIABLE normal_status)
execute_process(COMMAND ${CMAKE_COMMAND} -E env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA
    ${PROGRAM} OUTPUT_VARIABLE without_fma RESULT_VARIABLE without_fma_status)
if(NOT normal_status EQUAL 0 OR NOT without_fma_status EQUAL 0)
    message(FATAL_ERROR "the digest program failed: ${normal_status}, ${without_fma_status}")
endif()
if(normal STREQUAL "")
    message(FATAL_ERROR "the digest program printed nothing")
endif()
if(NOT normal STREQUAL without_fma)
    message(FATAL_ERROR "digests differ without glibc's FMA code:\n${normal}\n---\n${without_fma}")
endif()
