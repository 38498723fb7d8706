# Runs DRIVER over FIXTURE with --junit and the ARGS given (a ;-list), then validates the report
# against SCHEMA with xmllint. Skips (says "SKIP:") when xmllint is missing.
find_program(xmllint xmllint)
if(NOT xmllint)
    message("SKIP: xmllint not found (Debian package libxml2-utils)")
    return()
endif()
set(report ${WORK_DIR}/report.xml)
file(REMOVE ${report})
execute_process(COMMAND ${DRIVER} ${ARGS} --junit=${report} ${FIXTURE}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
# fixture_basic has failing checks: the driver's status is 1, and the report is written.
if(NOT status EQUAL 1 OR NOT EXISTS ${report})
    message(FATAL_ERROR "the driver ended with ${status} and wrote no report")
endif()
execute_process(COMMAND ${xmllint} --noout --schema ${SCHEMA} ${report}
    RESULT_VARIABLE valid ERROR_VARIABLE complaints)
if(NOT valid EQUAL 0)
    message(FATAL_ERROR "the report does not follow ${SCHEMA}:\n${complaints}")
endif()
