# Install rules: the two libraries with their public headers as the exported targets
# vyra::kernel and vyra::poler, a CMake package (find_package(vyra)), a pkg-config file, and
# the two executables when they are built.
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

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vyraConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vyraConfig.cmake
    INSTALL_DESTINATION ${VYRA_CMAKE_DIR})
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
    install(TARGETS vyra_check vyra_driver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyra)
