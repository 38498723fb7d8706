# Cross build for aarch64 Linux with Debian's cross toolchain (g++-aarch64-linux-gnu and the
# target's libc and libstdc++ under /usr/aarch64-linux-gnu); CTest runs the target's programs
# under qemu-user. tools/run_emulated.sh installs the packages and runs the build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VYRA_TARGET_TRIPLE aarch64-linux-gnu)
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_C_COMPILER ${VYRA_TARGET_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${VYRA_TARGET_TRIPLE}-g++)
endif()
# clang (aarch64-linux-gnu-clang.cmake) targets the same triple and uses the same libraries.
set(CMAKE_C_COMPILER_TARGET ${VYRA_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VYRA_TARGET_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${VYRA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the dynamic loader and shared libraries of the target (vyra_check itself is static).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${VYRA_TARGET_TRIPLE})
