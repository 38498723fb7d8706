# Cross build for riscv64 Linux (rv64gc) with Debian's g++-riscv64-linux-gnu, run under
# qemu-riscv64. The library takes its generic path there.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VYRA_TARGET_TRIPLE riscv64-linux-gnu)
set(VYRA_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
