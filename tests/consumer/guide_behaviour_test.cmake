# The guide's project (docs/writing-checks.md, steps 2 and 3, as a newcomer pastes them) with a
# few checks more: one that skips, one that fails in a helper (an error return trace through
# VYRA_TRY), one that hangs; built with COMPILER against an installed vyra (PREFIX) and run in the
# binary, through the driver and through CTest:
#   - a skipped check is SKIP in the binary and the driver, and Skipped in CTest;
#   - the hanging check is ended by the driver after vyra_discover_checks' TIMEOUT and reported
#     as TIMEOUT, under CTest too (CTest's own limit is above the driver's), with and without
#     `ctest --timeout`, which does not shorten it;
#   - every path in a trace names a file that exists.
# SOURCE_DIR is vyra's source tree, WORK_DIR an empty folder of the test's own.
include(${CMAKE_CURRENT_LIST_DIR}/guide_project.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/checks)
guide_project(${SOURCE_DIR}/docs/writing-checks.md lists checks)
string(REPLACE "add_executable(my_checks checks/my_checks.cpp)"
    "add_executable(my_checks checks/my_checks.cpp checks/more_checks.cpp)" lists "${lists}")
string(REPLACE "vyra_discover_checks(my_checks)" "vyra_discover_checks(my_checks TIMEOUT 2)"
    lists "${lists}")
if(NOT lists MATCHES "more_checks.cpp" OR NOT lists MATCHES "TIMEOUT 2")
    message(FATAL_ERROR "the guide's CMakeLists.txt changed; this test adds to it:\n${lists}")
endif()
file(WRITE ${WORK_DIR}/CMakeLists.txt "${lists}")
file(WRITE ${WORK_DIR}/checks/my_checks.cpp "${checks}")
file(WRITE ${WORK_DIR}/checks/more_checks.cpp [=[
#include <chrono>
#include <thread>

#include "runner/check_registration.hpp"

namespace {

vyra_runner::Result expectPositive(int value) {
    VYRA_EXPECT(value > 0);
    return {};
}

}  // namespace

VYRA_CHECK("mylib.test.More: fails in a helper") {
    VYRA_TRY(expectPositive(-1));
    return {};
}

VYRA_CHECK("mylib.test.More: hangs") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return {};
}

VYRA_CHECK("mylib.test.More: skips") {
    return vyra_runner::SkipCheck;
}
]=])

function(run expect_status)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status STREQUAL expect_status)
        message(FATAL_ERROR "${ARGN}\nended with ${status}, not ${expect_status}:\n${out}\n${err}")
    endif()
    set(run_out "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_in text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: no match for \"${pattern}\" in:\n${text}")
    endif()
endfunction()

# Every "file:line:column: 0x" of an error return trace and "(file:line)" of a stack names a file.
function(expect_trace_paths_exist text what)
    string(REGEX MATCHALL "(^|\n)[^\n :]+:[0-9]+:[0-9]+: 0x" traces "${text}")
    string(REGEX MATCHALL "\\(/[^\n ()]+:[0-9]+\\) \\[0x" stacks "${text}")
    list(LENGTH traces count)
    if(count EQUAL 0)
        message(FATAL_ERROR "${what}: no error return trace in:\n${text}")
    endif()
    foreach(entry ${traces} ${stacks})
        string(REGEX REPLACE "^\n?\\(?([^:]+):.*" "\\1" path "${entry}")
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "${what}: the trace names ${path}, which does not exist:\n${text}")
        endif()
    endforeach()
endfunction()

run(0 ${CMAKE_COMMAND} -S ${WORK_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
run(0 ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
set(program ${WORK_DIR}/build/my_checks)

# The binary, without the check that hangs.
run(1 ${program} --filter=-*hangs)
expect_in("${run_out}" "mylib.test.More: skips\\.\\.\\.SKIP\n" "binary")
expect_in("${run_out}" "FAIL \\(TestExpectedGreater\\)\n" "binary")
expect_in("${run_out}" " in [^\n]*expectPositive" "binary")
expect_trace_paths_exist("${run_out}" "binary")

# The driver, with a time limit the hanging check runs into.
file(GLOB driver ${PREFIX}/bin/vyra_driver)
run(1 ${driver} --timeout=2 ${program})
expect_in("${run_out}" "mylib.test.More: hangs\\.\\.\\.TIMEOUT\n" "driver")
expect_in("${run_out}" "mylib.test.More: skips\\.\\.\\.SKIP\n" "driver")
expect_trace_paths_exist("${run_out}" "driver")

# CTest: Skipped, and the driver's TIMEOUT report, also under a shorter `ctest --timeout`.
foreach(extra "" "--timeout;1")
    run(8 ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/build --output-on-failure ${extra})
    expect_in("${run_out}" "mylib.test.More: skips [.]+[*]+Skipped" "ctest ${extra}")
    expect_in("${run_out}" "mylib.test.More: hangs [.]+[*]+Failed" "ctest ${extra}")
    expect_in("${run_out}" "[0-9]+/[0-9]+ mylib.test.More: hangs\\.\\.\\.TIMEOUT\n" "ctest ${extra}")
    expect_trace_paths_exist("${run_out}" "ctest ${extra}")
endforeach()
message(STATUS "${COMPILER}: skip, timeout and trace paths as the guide says")
