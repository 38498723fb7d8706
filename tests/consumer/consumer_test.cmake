# One consumer test, run by CTest through `cmake -P`. STEP says which:
#   install           cmake --install BUILD_DIR into PREFIX (a fixture for the others)
#   find_package      the consumer project against PREFIX, by COMPILER with FLAGS
#   pkg_config        the consumer's source compiled by hand with pkg-config's flags for PREFIX
#   library           vyra's libraries alone built by LIBRARY_COMPILER as LIBRARY_BUILD_TYPE,
#                     installed, then the find_package consumer against them
#   add_subdirectory  the consumer with vyra's sources as a subdirectory, no GoogleTest and no
#                     Benchmark; its own compile lines must carry none of vyra's flags
# Every consumer's digest must equal the one REFERENCE (the project's own build) prints: all
# bits for a consumer of this build, all bits but those of NaNs for a library built otherwise.
# COMPILER or LIBRARY_COMPILER "clang" means CLANGXX. With TOOLCHAIN (find_package only) the
# consumer is built by that toolchain file instead of COMPILER, and RUNNER runs its program
# (Node.js for WebAssembly). A test that cannot run on this machine
# prints VYRA_CONSUMER_SKIPPED, which CTest counts as skipped.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
    endif()
endfunction()

function(skip reason)
    message("VYRA_CONSUMER_SKIPPED: ${reason}")
endfunction()

# The compiler a name stands for, or empty when it is not on this machine.
function(resolve_compiler var name)
    if(name STREQUAL "clang")
        set(${var} "${CLANGXX}" PARENT_SCOPE)
    else()
        set(${var} "${name}" PARENT_SCOPE)
    endif()
endfunction()

# Lines "name exact nan-agnostic"; with NAN_AGNOSTIC the exact digests are left out.
function(compare_digest exe)
    execute_process(COMMAND ${REFERENCE} RESULT_VARIABLE s1 OUTPUT_VARIABLE expected)
    execute_process(COMMAND ${exe} RESULT_VARIABLE s2 OUTPUT_VARIABLE actual)
    if(NOT s1 EQUAL 0 OR NOT s2 EQUAL 0 OR expected STREQUAL "")
        message(FATAL_ERROR "digest runs failed: reference ${s1}, consumer ${s2}")
    endif()
    if(ARGV1 STREQUAL "NAN_AGNOSTIC")
        set(line_regex "([^ \n]+) [0-9a-f]+ ([0-9a-f]+)")
        string(REGEX REPLACE "${line_regex}" "\\1 \\2" expected "${expected}")
        string(REGEX REPLACE "${line_regex}" "\\1 \\2" actual "${actual}")
    endif()
    if(NOT expected STREQUAL actual)
        message(FATAL_ERROR "the consumer's bits differ from the project's own build\n"
            "project's own build:\n${expected}\nconsumer (${exe}):\n${actual}")
    endif()
    message(STATUS "same digest as the project's own build:\n${actual}")
endfunction()

# Configures and builds the consumer project in WORK_DIR/consumer; extra arguments go to the
# configure step.
function(build_consumer compiler)
    set(dir ${WORK_DIR}/consumer)
    file(REMOVE_RECURSE ${dir})
    if(TOOLCHAIN)
        set(compiler_choice -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
    else()
        set(compiler_choice -DCMAKE_CXX_COMPILER=${compiler})
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${dir}
        ${compiler_choice} "-DCMAKE_CXX_FLAGS=${FLAGS}" -DCMAKE_BUILD_TYPE=
        ${ARGN})
    run(${CMAKE_COMMAND} --build ${dir})
endfunction()

# With FORM given, the form the consumer's translation unit took (detail/fp_form.hpp): "call"
# refers to the library's out-of-line copies, "inline" and "fenced" do not.
function(check_form object)
    find_program(nm NAMES nm)
    execute_process(COMMAND ${nm} -C ${object} RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "nm failed on ${object}")
    endif()
    string(FIND "${symbols}" "vyra_kernel::detail::linked::" calls)
    if(FORM STREQUAL "call" AND calls EQUAL -1)
        message(FATAL_ERROR "the consumer does not call the library's copies:\n${symbols}")
    elseif(NOT FORM STREQUAL "call" AND NOT calls EQUAL -1)
        message(FATAL_ERROR "the consumer calls the library's copies (form ${FORM}):\n${symbols}")
    endif()
    message(STATUS "the consumer's form is ${FORM}")
endfunction()

# A program that links only the numeric libraries holds nothing of the check runner: no code of
# it, and no operator new or delete of its own (the runner's replacements come only with
# vyra::runner_main).
function(expect_no_runner_code exe)
    find_program(nm nm)
    if(NOT nm)
        message(STATUS "nm not found: the consumer's symbols are not looked at")
        return()
    endif()
    execute_process(COMMAND ${nm} -C --defined-only ${exe} OUTPUT_VARIABLE symbols)
    string(REGEX MATCHALL "[^\n]*(vyra_runner|vyra_server|vyra_protocol|operator new|operator delete)[^\n]*"
        runner_symbols "${symbols}")
    if(runner_symbols)
        string(REPLACE ";" "\n" runner_symbols "${runner_symbols}")
        message(FATAL_ERROR "the runner reached a consumer of the libraries:\n${runner_symbols}")
    endif()
endfunction()

function(consumer_of_prefix prefix)
    resolve_compiler(compiler "${COMPILER}")
    set(program ${WORK_DIR}/consumer/vyra_digest)
    set(wasm_link "")
    if(TOOLCHAIN)
        # Under Node.js the program compiles its .wasm file at start-up (README); it is a .js file.
        set(wasm_link -DCMAKE_EXE_LINKER_FLAGS=-sWASM_ASYNC_COMPILATION=0)
        set(program "${RUNNER};${program}.js")
    endif()
    build_consumer("${compiler}" -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON ${wasm_link})
    if(FORM)
        check_form(${WORK_DIR}/consumer/CMakeFiles/vyra_digest.dir/digest.cpp.o)
    endif()
    if(NOT "${ARGN}" STREQUAL "FORM_ONLY")
        compare_digest("${program}" ${ARGN})
    endif()
    if(NOT TOOLCHAIN)
        expect_no_runner_code(${WORK_DIR}/consumer/vyra_digest)
    endif()
endfunction()

# Consumers built for x86-64-v3 (or for this machine, whatever it has) run only where the processor has its instructions.
if(FLAGS MATCHES "x86-64-v3")
    file(READ /proc/cpuinfo cpuinfo)
    foreach(feature avx2 fma bmi2 f16c movbe)
        if(NOT cpuinfo MATCHES "[ \t]${feature}[ \n]")
            skip("this processor lacks ${feature}, needed by -march=x86-64-v3")
            return()
        endif()
    endforeach()
endif()
foreach(name "${COMPILER}" "${LIBRARY_COMPILER}")
    if(name STREQUAL "clang" AND NOT CLANGXX)
        skip("clang++ not found")
        return()
    endif()
endforeach()

if(STEP STREQUAL "install")
    file(REMOVE_RECURSE ${PREFIX})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
    if(NOT EXISTS ${PREFIX}/include/vyra_poler/vyra_poler.hpp
       OR EXISTS ${PREFIX}/include/vyra_kernel/checks OR EXISTS ${PREFIX}/include/runner)
        message(FATAL_ERROR "the installed headers are not the library's public ones")
    endif()
    # Of the runner, what a check author includes and nothing else.
    file(GLOB_RECURSE runner_headers RELATIVE ${PREFIX}/include/vyra_runner
        ${PREFIX}/include/vyra_runner/*)
    set(author_headers runner/check.hpp runner/check_registration.hpp runner/entry.hpp
        runner/expect.hpp runner/expect_comparison.hpp runner/services/leak_checking_allocator.hpp
        runner/services/logging.hpp runner/services/text_sink.hpp)
    list(SORT runner_headers)
    if(NOT runner_headers STREQUAL author_headers)
        message(FATAL_ERROR "the installed runner headers are not the check author's ones:\n"
            "${runner_headers}")
    endif()
    # The copy of GCC's libbacktrace comes with its licence beside it.
    file(GLOB libdirs LIST_DIRECTORIES true ${PREFIX}/lib*)
    foreach(libdir ${libdirs})
        if(EXISTS ${libdir}/vyra/libbacktrace.a)
            set(notices ${libdir}/vyra/THIRD_PARTY_NOTICES)
            if(NOT EXISTS ${notices})
                message(FATAL_ERROR "libbacktrace.a is installed without ${notices}")
            endif()
            file(READ ${notices} text)
            if(NOT text MATCHES "libbacktrace.a.*Redistribution and use in source and binary forms")
                message(FATAL_ERROR "${notices} does not hold libbacktrace's licence:\n${text}")
            endif()
        endif()
    endforeach()

elseif(STEP STREQUAL "find_package")
    # COMPARE NAN_AGNOSTIC: a compiler other than the library's own inlines the bodies and may
    # order the operands of a commutative operation otherwise, which picks the other NaN when
    # two meet; every other bit must agree. COMPARE FORM_ONLY: the consumer's own code is
    # compiled with unsafe math, which the digest program's NaN handling does not survive, so
    # only the form is checked.
    consumer_of_prefix(${PREFIX} ${COMPARE})

elseif(STEP STREQUAL "pkg_config")
    find_program(pkg_config pkg-config)
    if(NOT pkg_config)
        skip("pkg-config not found")
        return()
    endif()
    file(GLOB_RECURSE pc_file ${PREFIX}/*/vyra.pc)
    get_filename_component(pc_dir "${pc_file}" DIRECTORY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
        ${pkg_config} --cflags --libs vyra
        RESULT_VARIABLE status OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config found no vyra in ${pc_dir}")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    separate_arguments(flags UNIX_COMMAND "${FLAGS}")
    resolve_compiler(compiler "${COMPILER}")
    file(MAKE_DIRECTORY ${WORK_DIR})
    # The README's line: -std=c++2b, which GCC 12 and clang 14 both take.
    run(${compiler} -std=c++2b ${flags} ${CONSUMER_DIR}/digest.cpp ${pc_flags}
        -o ${WORK_DIR}/vyra_digest)
    compare_digest(${WORK_DIR}/vyra_digest ${COMPARE})

elseif(STEP STREQUAL "library")
    resolve_compiler(library_compiler "${LIBRARY_COMPILER}")
    set(build ${WORK_DIR}/library)
    set(prefix ${WORK_DIR}/prefix)
    file(REMOVE_RECURSE ${build} ${prefix})
    run(${CMAKE_COMMAND} -S ${VYRA_SOURCE_DIR} -B ${build}
        -DCMAKE_CXX_COMPILER=${library_compiler} -DCMAKE_BUILD_TYPE=${LIBRARY_BUILD_TYPE}
        -DCMAKE_INSTALL_PREFIX=${prefix} -DVYRA_TOOLS=OFF -DVYRA_BENCH=OFF)
    run(${CMAKE_COMMAND} --build ${build})
    run(${CMAKE_COMMAND} --install ${build})
    consumer_of_prefix(${prefix} NAN_AGNOSTIC)

elseif(STEP STREQUAL "add_subdirectory")
    resolve_compiler(compiler "${COMPILER}")
    build_consumer(${compiler} -DVYRA_SOURCE_DIR=${VYRA_SOURCE_DIR}
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
    set(dir ${WORK_DIR}/consumer)
    # The library is compiled here again (with the same flags as in this build).
    compare_digest(${dir}/vyra_digest NAN_AGNOSTIC)

    # The consumer's compile line has only its own flags; vyra's sources still get vyra's.
    file(READ ${dir}/compile_commands.json commands)
    string(JSON count LENGTH "${commands}")
    math(EXPR last "${count} - 1")
    set(vyra_flag_regex "(^| )(-Wall|-Wextra|-Wpedantic|-ffp-contract=off|-march=x86-64)( |$)")
    set(seen_consumer FALSE)
    set(seen_library FALSE)
    foreach(i RANGE ${last})
        string(JSON file GET "${commands}" ${i} file)
        string(JSON command GET "${commands}" ${i} command)
        if(file MATCHES "digest\\.cpp$")
            set(seen_consumer TRUE)
            if(command MATCHES "${vyra_flag_regex}")
                message(FATAL_ERROR "vyra's flag ${CMAKE_MATCH_2} reached the consumer:\n${command}")
            endif()
        elseif(file MATCHES "/src/vyra_(kernel|poler)/([a-z0-9_]+/)?[a-z0-9_]+\\.cpp$")
            set(seen_library TRUE)
            if(NOT command MATCHES "-ffp-contract=off" OR NOT command MATCHES "-march=x86-64 ")
                message(FATAL_ERROR "a library source lost vyra's flags:\n${command}")
            endif()
        else()
            message(FATAL_ERROR "built more than the libraries and the consumer: ${file}")
        endif()
    endforeach()
    if(NOT seen_consumer OR NOT seen_library)
        message(FATAL_ERROR "compile_commands.json lacks the consumer or the library")
    endif()
    # As a subproject vyra installs nothing: the consumer's install holds only its program.
    set(consumer_prefix ${WORK_DIR}/consumer_prefix)
    file(REMOVE_RECURSE ${consumer_prefix})
    run(${CMAKE_COMMAND} --install ${dir} --prefix ${consumer_prefix})
    file(GLOB_RECURSE installed RELATIVE ${consumer_prefix} ${consumer_prefix}/*)
    if(NOT installed STREQUAL "bin/vyra_digest")
        message(FATAL_ERROR "the consumer's install holds more than its program: ${installed}")
    endif()

    # vyra's tests are not registered in the consumer's build.
    execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir} -N OUTPUT_VARIABLE listed)
    if(NOT listed MATCHES "Total Tests: 0")
        message(FATAL_ERROR "vyra's tests reached the consumer's CTest:\n${listed}")
    endif()

else()
    message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
