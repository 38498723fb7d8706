# Cross build for Linux with one of Debian's GNU cross toolchains (g++-TRIPLE and the target's
# libc and libstdc++ under /usr/TRIPLE); CTest runs the target's programs under qemu-user. The
# including toolchain file sets CMAKE_SYSTEM_PROCESSOR, VYRA_TARGET_TRIPLE and VYRA_QEMU (the
# qemu-user program); tools/run_emulated.sh installs the packages and runs the builds.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_C_COMPILER ${VYRA_TARGET_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${VYRA_TARGET_TRIPLE}-g++)
endif()
# clang (e.g. aarch64-linux-gnu-clang.cmake) targets the same triple and uses the same libraries.
set(CMAKE_C_COMPILER_TARGET ${VYRA_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VYRA_TARGET_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${VYRA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the dynamic loader and shared libraries of the target (vyra_check itself is static).
set(CMAKE_CROSSCOMPILING_EMULATOR ${VYRA_QEMU} -L /usr/${VYRA_TARGET_TRIPLE})
