#!/usr/bin/env bash
# The runs that need an emulator, as CI makes them after the test workflow:
#   - x86-64 without AVX and FMA (qemu-x86_64 -cpu Nehalem): the kernel and poler test programs
#     and the digest of the default build (build/), where the library's dispatch and the C
#     library both take their baseline code;
#   - aarch64 with GCC (build-aarch64/): the kernel and poler tests, vyra_check (static) alone
#     and through vyra_driver, and the digest, under qemu-aarch64;
#   - aarch64 with clang (build-aarch64-clang/): the libraries and the digest;
#   - riscv64 with GCC on the generic path (build-riscv64/): the kernel and poler tests, the
#     correctly rounded functions against a table that MPFR writes on this machine, vyra_check
#     alone and through vyra_driver, and the digest, under qemu-riscv64;
#   - s390x (big-endian) and ppc64le with GCC on the generic path (build-s390x/, build-ppc64le/):
#     the kernel and poler tests, the table of correctly rounded results and the digest, under
#     qemu-s390x and qemu-ppc64le;
#   - WebAssembly with emscripten (build-wasm32/): the same, under Node.js;
#   - WebAssembly as a user meets it (ctest -L wasm in build/): the README's recipe, a consumer
#     of its install under Node.js, and examples/browser in headless Chromium and Firefox ESR.
# Installs what it needs with apt-get when missing (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure_packages.sh g++-aarch64-linux-gnu g++-riscv64-linux-gnu qemu-user clang googletest \
    libmpfr-dev emscripten nodejs
tools/ensure_packages.sh chromium firefox-esr python3

cmake --preset test
cmake --build --preset default --target vyra_kernel_tests poler_tests vyra_consumer_digest \
    vyra_correctly_rounded_tests
ctest --test-dir build -L emulated --output-on-failure -j 2

cmake --workflow --preset aarch64
cmake --workflow --preset aarch64-clang
cmake --workflow --preset riscv64
cmake --workflow --preset wasm32

# s390x (big-endian) and ppc64le, side by side: each one's configure, links and emulated tests
# leave a core idle. Each one's output is shown whole when it ends; either failing fails the run.
tools/ensure_packages.sh g++-s390x-linux-gnu g++-powerpc64le-linux-gnu
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
cmake --workflow --preset s390x > "$logs/s390x" 2>&1 & s390x=$!
cmake --workflow --preset ppc64le > "$logs/ppc64le" 2>&1 & ppc64le=$!
status=0
wait "$s390x" || status=1
cat "$logs/s390x"
wait "$ppc64le" || status=1
cat "$logs/ppc64le"
exit "$status"
