#pragma once

#include <gtest/gtest.h>

// VYRA_STATIC_BUILD is 1 when the project's executables are linked statically, and 0 in a
// sanitized build, which links them dynamically: they then write other stack traces (more
// frames, no tail calls, mangled names in a signal handler).
#define VYRA_SKIP_UNLESS_STATIC(reason)                 \
    do {                                                \
        if (!VYRA_STATIC_BUILD) GTEST_SKIP() << reason; \
    } while (false)
