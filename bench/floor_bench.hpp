#pragma once

// The cases of floor_bench.cpp, registered into a benchmark program beside the kernels' cases,
// so that the floors and the kernels are measured in one run under one load.

namespace vyra_bench {

void registerFloorCases();

}  // namespace vyra_bench
