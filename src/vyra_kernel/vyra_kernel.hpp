#pragma once

#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/constants.hpp"
#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/operators.hpp"
#include "vyra_kernel/pgl4.hpp"
#include "vyra_kernel/simd.hpp"
