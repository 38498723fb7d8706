# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VYRA_TARGET_TRIPLE aarch64-linux-gnu)
set(VYRA_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
