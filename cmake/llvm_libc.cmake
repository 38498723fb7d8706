# vyra_link_llvm_libc(<target>): links LLVM libc's cos, sin and acos (Debian's
# libllvmlibc-22-dev) into <target> as vyra_llvmlibc_cos, vyra_llvmlibc_sin and
# vyra_llvmlibc_acos, and defines VYRA_LLVM_LIBC=1 for it. Only the three objects are taken from
# the archive, their C names renamed, so that the C library's own cos, sin and acos stay the
# ones std::cos and the rest call. Does nothing where the package is absent; the objects are
# compiled for AVX2 and FMA, which the program must check before it calls them.
function(vyra_link_llvm_libc target)
    find_file(VYRA_LLVM_LIBC libllvmlibc.a PATHS /usr/lib/llvm-22/lib NO_DEFAULT_PATH)
    if(NOT VYRA_LLVM_LIBC OR NOT CMAKE_OBJCOPY OR CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/llvm_libc_${target})
    set(objects)
    foreach(function cos sin acos)
        add_custom_command(OUTPUT ${dir}/${function}.o
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${CMAKE_COMMAND} -E chdir ${dir} ${CMAKE_AR} x ${VYRA_LLVM_LIBC} ${function}.cpp.o
            COMMAND ${CMAKE_OBJCOPY} --redefine-sym ${function}=vyra_llvmlibc_${function}
                ${dir}/${function}.cpp.o ${dir}/${function}.o
            DEPENDS ${VYRA_LLVM_LIBC}
            COMMENT "LLVM libc's ${function} with its C name renamed")
        list(APPEND objects ${dir}/${function}.o)
    endforeach()
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${objects})
    target_compile_definitions(${target} PRIVATE VYRA_LLVM_LIBC=1)
endfunction()
