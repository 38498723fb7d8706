# The guide's and the README's code blocks, as a newcomer copies them.

# The first fenced block of LANGUAGE after the first line of FILE that contains MARKER.
function(block_after file marker language out)
    file(READ ${file} text)
    string(FIND "${text}" "${marker}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file} has no \"${marker}\"")
    endif()
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "```${language}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${file} has no ${language} block after \"${marker}\"")
    endif()
    string(LENGTH "```${language}\n" fence)
    math(EXPR start "${start} + ${fence}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "```" end)
    string(SUBSTRING "${text}" 0 ${end} block)
    # The guide indents its blocks under the numbered steps.
    string(REGEX REPLACE "(^|\n)   " "\\1" block "${block}")
    string(REGEX REPLACE "\n +```$" "" block "${block}")
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

# The guide's first project: step 2's CMakeLists.txt into LISTS, step 3's checks into CHECKS.
function(guide_project guide lists_var checks_var)
    block_after(${guide} "2. In an empty folder" cmake lists)
    block_after(${guide} "3. `checks/my_checks.cpp`" cpp checks)
    set(${lists_var} "${lists}" PARENT_SCOPE)
    set(${checks_var} "${checks}" PARENT_SCOPE)
endfunction()
