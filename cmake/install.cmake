# Install rules: the two libraries with their public headers as the exported targets
# vyra::kernel and vyra::poler, a CMake package (find_package(vyra)), a pkg-config file, and
# the check runner and the two executables when they are built.
include(CMakePackageConfigHelpers)

set(VYRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vyra)

install(TARGETS vyra_kernel vyra_poler
    EXPORT vyraTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT vyraTargets
    NAMESPACE vyra::
    DESTINATION ${VYRA_CMAKE_DIR})

# The check runner, for projects that write checks of their own: vyra::runner, vyra::runner_main
# and vyra::driver with vyra_discover_checks, in an export set of their own that the package
# reads only when it was installed. The runner's internal libraries come along as archives (its
# public ones link them) but none of their headers; libbacktrace is the compiler's, copied.
set(VYRA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(VYRA_TOOLS)
    set_target_properties(vyra_text PROPERTIES EXPORT_NAME runner_text)
    set_target_properties(vyra_runner_services PROPERTIES EXPORT_NAME runner_services)
    set_target_properties(vyra_protocol PROPERTIES EXPORT_NAME runner_protocol)
    set_target_properties(vyra_server PROPERTIES EXPORT_NAME runner_server)
    set_target_properties(vyra_run_summary PROPERTIES EXPORT_NAME runner_summary)
    set_target_properties(vyra_driver PROPERTIES EXPORT_NAME driver)
    install(TARGETS vyra_runner vyra_runner_main vyra_runner_services vyra_text vyra_protocol
                    vyra_server vyra_run_summary vyra_driver
        EXPORT vyraRunnerTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vyra_runner)
    install(EXPORT vyraRunnerTargets
        NAMESPACE vyra::
        DESTINATION ${VYRA_CMAKE_DIR})
    get_target_property(libbacktrace vyra_libbacktrace IMPORTED_LOCATION)
    install(FILES ${libbacktrace} DESTINATION ${CMAKE_INSTALL_LIBDIR}/vyra)
    # Beside the copies of GCC's code, their licences: libbacktrace's own notice, taken from the
    # head of its header, and the toolchain's copyright file with the GCC Runtime Library
    # Exception, where the system keeps one (Debian: /usr/share/doc/gcc-N-base/copyright).
    get_filename_component(libbacktrace_dir ${libbacktrace} DIRECTORY)
    file(READ ${libbacktrace_dir}/include/backtrace.h backtrace_header)
    string(FIND "${backtrace_header}" "*/" notice_end)
    # The comment at the head of the header, without "/*" and "*/" and its first line (the
    # header's own title): the copyright line and the licence.
    string(FIND "${backtrace_header}" "\n" title_end)
    math(EXPR notice_start "${title_end} + 1")
    math(EXPR notice_length "${notice_end} - ${notice_start}")
    string(SUBSTRING "${backtrace_header}" ${notice_start} ${notice_length} VYRA_LIBBACKTRACE_NOTICE)
    string(STRIP "${VYRA_LIBBACKTRACE_NOTICE}" VYRA_LIBBACKTRACE_NOTICE)
    set(VYRA_LIBBACKTRACE_NOTICE "   ${VYRA_LIBBACKTRACE_NOTICE}")
    set(VYRA_LIBBACKTRACE_SOURCE ${libbacktrace})
    string(REGEX MATCH "/gcc/[^/]+/([0-9]+)/" gcc_dir "${libbacktrace}")
    set(gcc_copyright /usr/share/doc/gcc-${CMAKE_MATCH_1}-base/copyright)
    if(CMAKE_MATCH_1 AND EXISTS ${gcc_copyright})
        install(FILES ${gcc_copyright} DESTINATION ${CMAKE_INSTALL_LIBDIR}/vyra
            RENAME gcc-copyright)
        set(VYRA_GCC_COPYRIGHT_NOTE
            "The licence texts are in\n   lib/vyra/gcc-copyright, GCC's copyright file.")
    else()
        set(VYRA_GCC_COPYRIGHT_NOTE
            "The licence texts come with GCC\n   (COPYING3 and COPYING.RUNTIME of its sources).")
    endif()
    set(VYRA_DEMANGLER_NOTICE "")
    if(VYRA_DEMANGLER_ORIGIN)
        string(CONCAT VYRA_DEMANGLER_NOTICE
            "2. Inside lib/libvyra_runner_services.a, the archive member cp-demangle.o: libstdc++'s\n"
            "   demangler, copied from the compiler's static libstdc++\n"
            "   (${VYRA_DEMANGLER_ORIGIN}), so that crash reports name functions\n"
            "   readably without the heap. It is part of GCC's runtime libraries, licensed under the\n"
            "   GNU General Public License (version 3 or later) with version 3.1 of the GCC Runtime\n"
            "   Library Exception, which lets it be combined with code under any licence.\n"
            "   ${VYRA_GCC_COPYRIGHT_NOTE}\n")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/third_party_notices.txt.in
        ${PROJECT_BINARY_DIR}/THIRD_PARTY_NOTICES @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/THIRD_PARTY_NOTICES
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/vyra)
    install(FILES ${PROJECT_SOURCE_DIR}/driver/vyra_discover_checks.cmake
        DESTINATION ${VYRA_CMAKE_DIR})
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vyraConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vyraConfig.cmake
    INSTALL_DESTINATION ${VYRA_CMAKE_DIR}
    PATH_VARS VYRA_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vyraConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vyraConfig.cmake ${PROJECT_BINARY_DIR}/vyraConfigVersion.cmake
    DESTINATION ${VYRA_CMAKE_DIR})

# The prefix is found from the file's own place, so --prefix at install time is honoured.
file(RELATIVE_PATH VYRA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VYRA_PC_TO_PREFIX "${VYRA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vyra.pc.in ${PROJECT_BINARY_DIR}/vyra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vyra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(VYRA_TOOLS)
    install(TARGETS vyra_check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyra)
