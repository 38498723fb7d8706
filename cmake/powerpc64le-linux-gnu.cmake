# Cross build for ppc64le Linux (POWER8 and later, little-endian) with Debian's
# g++-powerpc64le-linux-gnu, run under qemu-ppc64le. The library takes its generic path there.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(VYRA_TARGET_TRIPLE powerpc64le-linux-gnu)
set(VYRA_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
