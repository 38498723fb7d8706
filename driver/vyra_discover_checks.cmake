# vyra_discover_checks(<target> [ARGS <arg>...] [TIMEOUT <seconds>])
#
# Makes every check that <target> serves (a program speaking the server-mode protocol, such as
# vyra_check or an executable of vyra::runner_main) its own CTest test, run through vyra_driver
# with TIMEOUT seconds per check (default 300) and labelled with the target's file name. Each
# test gets CTest's TIMEOUT above the driver's (so that the driver, not CTest, ends a check that
# hangs and reports which it was and what it wrote) and SKIP_RETURN_CODE, so that a skipped
# check shows as skipped in CTest. After
# each build of <target> the driver asks it for its checks and writes a CTest file with one test
# per check, named by the check's full name; CTest reads that file through the directory's
# TEST_INCLUDE_FILES. Call it in the directory that defines <target>. ARGS default to
# --listen=-. The driver is the target vyra::driver: vyra's own in its build, the installed one
# after find_package(vyra).
function(vyra_discover_checks target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "ARGS")
    if(NOT arg_ARGS)
        set(arg_ARGS --listen=-)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    set(checks_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_checks.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_checks_include.cmake")

    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND $<TARGET_FILE:vyra::driver> --timeout=${arg_TIMEOUT} --ctest-include=${checks_file}
                $<TARGET_FILE:${target}> -- ${arg_ARGS}
        BYPRODUCTS ${checks_file}
        COMMENT "Listing the checks of ${target} for CTest"
        VERBATIM)
    # In vyra's own build the driver has to be built before the target's post-build step runs.
    if(TARGET vyra_driver)
        add_dependencies(${target} vyra_driver)
    endif()

    # Until the target is built there is no list; CTest then shows one failing placeholder.
    file(WRITE "${include_file}"
        "if(EXISTS \"${checks_file}\")\n"
        "  include(\"${checks_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
