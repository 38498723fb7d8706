# As aarch64-linux-gnu.cmake, compiled by clang: the same target, headers and libraries.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
