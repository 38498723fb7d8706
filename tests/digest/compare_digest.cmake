cmake_minimum_required(VERSION 3.25)
# Runs the digest program (DIGEST, a command line as a list) and compares its lines with the
# checked-in digest EXPECTED, by their NaN-agnostic column: every NaN counts as one value, since
# IEEE 754 leaves the sign and payload of a NaN result open and x86-64 and aarch64 differ there.
# With VYRA_UPDATE_GOLDEN set in the environment and BLESS given, writes EXPECTED instead.
# DIGEST comes with | between its items.
string(REPLACE "|" ";" DIGEST "${DIGEST}")

execute_process(COMMAND ${DIGEST} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
string(REPLACE ";" " " command "${DIGEST}")
if(NOT status EQUAL 0 OR output STREQUAL "")
    message(FATAL_ERROR "the digest program failed (${status}): ${command}\n${errors}")
endif()

# "name exact nan-agnostic" becomes "name nan-agnostic".
string(REGEX REPLACE "([^ \n]+) [0-9a-f]+ ([0-9a-f]+)" "\\1 \\2" actual "${output}")

if(BLESS AND DEFINED ENV{VYRA_UPDATE_GOLDEN})
    file(WRITE "${EXPECTED}" "${actual}")
    message(STATUS "wrote ${EXPECTED}")
    return()
endif()

file(READ "${EXPECTED}" expected)
string(REPLACE "\n" ";" expected_lines "${expected}")
string(REPLACE "\n" ";" actual_lines "${actual}")
list(REMOVE_ITEM expected_lines "")
list(REMOVE_ITEM actual_lines "")

set(differing "")
set(compared 0)
foreach(line ${expected_lines})
    string(REGEX REPLACE " .*" "" name "${line}")
    set(found "")
    foreach(candidate ${actual_lines})
        if(candidate MATCHES "^${name} ")
            set(found "${candidate}")
            break()
        endif()
    endforeach()
    if(NOT found STREQUAL line)
        list(APPEND differing "  ${name}: expected '${line}', got '${found}'")
    else()
        math(EXPR compared "${compared} + 1")
    endif()
endforeach()
list(LENGTH actual_lines actual_count)
list(LENGTH expected_lines expected_count)
if(NOT actual_count EQUAL expected_count)
    list(APPEND differing "  ${actual_count} lines, the checked-in digest has ${expected_count}")
endif()

if(differing)
    string(REPLACE ";" "\n" report "${differing}")
    message(FATAL_ERROR "the bits differ from ${EXPECTED} (${command}):\n${report}\n"
        "An intended change of bits is re-blessed with\n"
        "  VYRA_UPDATE_GOLDEN=1 ctest --test-dir build -R '^digest.checked_in$'")
endif()
message(STATUS "${compared} operations have the checked-in bits (${command})")
