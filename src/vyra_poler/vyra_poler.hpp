#pragma once

#include "vyra_kernel/vyra_kernel.hpp"
#include "vyra_poler/endogenous_flow.hpp"
#include "vyra_poler/node.hpp"
#include "vyra_poler/pi1_loop.hpp"
#include "vyra_poler/poler_engine.hpp"
#include "vyra_poler/z2z_guard.hpp"
