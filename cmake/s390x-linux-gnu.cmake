# Cross build for s390x Linux (z/Architecture, big-endian) with Debian's g++-s390x-linux-gnu, run
# under qemu-s390x. The library takes its generic path there.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VYRA_TARGET_TRIPLE s390x-linux-gnu)
set(VYRA_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
