#!/usr/bin/env bash
# Installs Eigen and glm when they are missing, builds the comparison benchmark in the default
# preset (RelWithDebInfo, -O2), in a Release build (-O3) and as a program compiled -O3
# -march=native (with the floor cases of bench/floor_bench.cpp in each), runs them, and writes
# docs/performance.md. Run from anywhere: bench/write_performance_doc.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure_packages.sh libeigen3-dev libglm-dev

# A fresh configure, so that a build folder from before the install finds both libraries.
targets=(vyra_compare_bench vyra_compare_bench_native vyra_correctly_rounded_bench vyra_kernel_bench
    vyra_check vyra_driver vyra_hello_static vyra_run_measured)
cmake --preset default --fresh >/dev/null
cmake --build build -j2 --target "${targets[@]}"
cmake -S . -B build-release --fresh -DCMAKE_BUILD_TYPE=Release -DVYRA_TESTS=OFF >/dev/null
cmake --build build-release -j2 --target vyra_compare_bench

python3 bench/performance_doc.py --default build --release build-release \
    --command "bench/write_performance_doc.sh" --out docs/performance.md
python3 bench/correctly_rounded_doc.py --build build --release build-release \
    --out docs/performance.md
