# The README's and the check-writing guide's code, taken from their text as a newcomer pastes it
# into an empty folder, against an installed vyra (PREFIX):
#   STEP=readme: the "Using the library" block as app.cpp, compiled by the pkg-config lines of
#     the README run in a clean environment (only PATH), with /opt/vyra replaced by PREFIX and
#     g++ by COMPILER; the program must run.
#   STEP=guide: docs/writing-checks.md's steps 2 and 3 (CMakeLists.txt and
#     checks/my_checks.cpp) configured with -DCMAKE_PREFIX_PATH=PREFIX and COMPILER, built and
#     run: one check that passes.
#   STEP=wasm: the README's WebAssembly recipe in a folder beside a checkout vyra/ (a link to
#     SOURCE_DIR), its /opt/vyra-wasm replaced by PREFIX: vyra built with emscripten and
#     installed, the "Using the library" program as app/app.cpp built with the recipe's
#     CMakeLists.txt and by hand with em++ and pkg-config, each run by Node.js, and the browser
#     page of examples/browser built in page/ (the browsers' tests load it).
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
elseif(STEP STREQUAL "wasm")
    file(CREATE_LINK ${SOURCE_DIR} ${WORK_DIR}/vyra SYMBOLIC)
    block_after(${SOURCE_DIR}/README.md "**WebAssembly in your project.**" sh install)
    block_after(${SOURCE_DIR}/README.md "Then a program, `app/app.cpp`" cmake lists)
    block_after(${SOURCE_DIR}/README.md "configured with the toolchain file" sh build)
    block_after(${SOURCE_DIR}/README.md "Or by hand, with em++" sh by_hand)
    block_after(${SOURCE_DIR}/README.md "**In a browser.**" sh page)
    block_after(${SOURCE_DIR}/README.md "## Using the library" cpp program)
    file(WRITE ${WORK_DIR}/app/CMakeLists.txt "${lists}")
    file(WRITE ${WORK_DIR}/app/app.cpp "${program}")
    string(REPLACE "/opt/vyra-wasm" "${PREFIX}" commands "${install}${build}${by_hand}${page}")
    file(WRITE ${WORK_DIR}/commands.sh "${commands}")
    run(env -i PATH=/usr/local/bin:/usr/bin:/bin bash -e commands.sh)
    # Node.js ran the program twice (CMake's build, then em++'s): its line each time.
    string(REGEX MATCHALL "p = \\(3, 0, 0, 1\\), d = [0-9.e-]+, q.x = -1\n" lines
        "${run_out}")
    list(LENGTH lines printed)
    if(NOT printed EQUAL 2)
        message(FATAL_ERROR "the recipe's programs printed their line ${printed} times:\n${run_out}")
    endif()
    foreach(file index.html page.js digest.js)
        if(NOT EXISTS ${WORK_DIR}/page/${file})
            message(FATAL_ERROR "the browser page lacks ${file}")
        endif()
    endforeach()
    message(STATUS "the recipe's programs wrote:\n${run_out}")
else()
    message(FATAL_ERROR "STEP must be readme, guide or wasm")
endif()
