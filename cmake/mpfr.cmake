# MPFR is the reference of the correctly rounded functions' tests, and nothing else of the project
# needs it: the tests that use it run on this machine (natively) or take a table written here
# (cross builds). VYRA_MPFR_TESTS says what a configure without it does: AUTO leaves those tests
# out and says so, ON installs libmpfr-dev with apt-get (the test presets ask for that), OFF
# leaves them out even where MPFR is present.
set(VYRA_MPFR_TESTS AUTO CACHE STRING
    "The tests against MPFR: AUTO (where MPFR is found), ON (install libmpfr-dev if missing), OFF")
set_property(CACHE VYRA_MPFR_TESTS PROPERTY STRINGS AUTO ON OFF)

# vyra_find_mpfr(<what>): sets VYRA_MPFR_FOUND, and VYRA_MPFR_INCLUDE and VYRA_MPFR_LIBRARY
# (this machine's, also in a cross build) when found; <what> names the tests left out otherwise.
function(vyra_find_mpfr what)
    set(VYRA_MPFR_FOUND OFF PARENT_SCOPE)
    if(NOT VYRA_MPFR_TESTS MATCHES "^(AUTO|ON|OFF)$")
        message(FATAL_ERROR "VYRA_MPFR_TESTS is AUTO, ON or OFF, not '${VYRA_MPFR_TESTS}'")
    endif()
    if(VYRA_MPFR_TESTS STREQUAL "OFF")
        message(STATUS "Skipping ${what}: VYRA_MPFR_TESTS is OFF")
        return()
    endif()
    vyra_locate_mpfr()
    if((NOT VYRA_MPFR_INCLUDE OR NOT VYRA_MPFR_LIBRARY) AND VYRA_MPFR_TESTS STREQUAL "ON")
        execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/ensure_packages.sh libmpfr-dev
            COMMAND_ERROR_IS_FATAL ANY)
        unset(VYRA_MPFR_INCLUDE CACHE)
        unset(VYRA_MPFR_LIBRARY CACHE)
        vyra_locate_mpfr()
    endif()
    if(NOT VYRA_MPFR_INCLUDE OR NOT VYRA_MPFR_LIBRARY)
        message(STATUS "Skipping ${what}: MPFR not found (Debian package libmpfr-dev; "
            "the test preset, or -DVYRA_MPFR_TESTS=ON, installs it)")
        return()
    endif()
    set(VYRA_MPFR_FOUND ON PARENT_SCOPE)
    set(VYRA_MPFR_LIBRARY ${VYRA_MPFR_LIBRARY} PARENT_SCOPE)
endfunction()

# This machine's MPFR. A cross build searches for the target's libraries, so there the build
# machine's compiler (VYRA_HOST_CXX, which also builds the table's writer) says where its own is.
macro(vyra_locate_mpfr)
    # A cross toolchain may search only its own prefixes (emscripten's is "/"): the build
    # machine's include folders come after them.
    find_path(VYRA_MPFR_INCLUDE mpfr.h PATHS /usr/local/include /usr/include
        NO_CMAKE_FIND_ROOT_PATH)
    if(CMAKE_CROSSCOMPILING)
        find_program(VYRA_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
        execute_process(COMMAND ${VYRA_HOST_CXX} -print-file-name=libmpfr.so
            OUTPUT_VARIABLE VYRA_MPFR_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${VYRA_MPFR_LIBRARY}" OR NOT EXISTS "${VYRA_MPFR_LIBRARY}")
            set(VYRA_MPFR_LIBRARY "")
        endif()
    else()
        find_library(VYRA_MPFR_LIBRARY mpfr)
    endif()
endmacro()
