# The README's and the check-writing guide's code, taken from their text as a newcomer pastes it
# into an empty folder, against an installed vyra (PREFIX):
#   STEP=readme: the "Using the library" block as app.cpp, compiled by the pkg-config lines of
#     the README run in a clean environment (only PATH), with /opt/vyra replaced by PREFIX and
#     g++ by COMPILER; the program must run.
#   STEP=guide: docs/writing-checks.md's steps 2 and 3 (CMakeLists.txt and
#     checks/my_checks.cpp) configured with -DCMAKE_PREFIX_PATH=PREFIX and COMPILER, built and
#     run: one check that passes.
# SOURCE_DIR is vyra's source tree, WORK_DIR an empty folder of the test's own.

include(${CMAKE_CURRENT_LIST_DIR}/guide_project.cmake)

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}\n${err}")
    endif()
    set(run_out "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(STEP STREQUAL "readme")
    block_after(${SOURCE_DIR}/README.md "## Using the library" cpp program)
    file(WRITE ${WORK_DIR}/app.cpp "${program}")
    block_after(${SOURCE_DIR}/README.md "**pkg-config.**" sh commands)
    string(REPLACE "/opt/vyra" "${PREFIX}" commands "${commands}")
    string(REGEX REPLACE "(^|\n)g\\+\\+ " "\\1${COMPILER} " commands "${commands}")
    file(WRITE ${WORK_DIR}/commands.sh "${commands}")
    run(env -i PATH=/usr/local/bin:/usr/bin:/bin bash -e commands.sh)
    run(${WORK_DIR}/app)
    message(STATUS "app wrote: ${run_out}")
elseif(STEP STREQUAL "guide")
    guide_project(${SOURCE_DIR}/docs/writing-checks.md lists checks)
    file(WRITE ${WORK_DIR}/CMakeLists.txt "${lists}")
    file(WRITE ${WORK_DIR}/checks/my_checks.cpp "${checks}")
    run(${CMAKE_COMMAND} -S ${WORK_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${PREFIX}
        -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
    run(${WORK_DIR}/build/my_checks)
    if(NOT run_out MATCHES "All 1 tests passed.\n$")
        message(FATAL_ERROR "my_checks wrote:\n${run_out}")
    endif()
    run(${WORK_DIR}/build/my_checks --help)
else()
    message(FATAL_ERROR "STEP must be readme or guide")
endif()
