#pragma once

// What the registry holds. A check body needs the assertion API, so it comes along.

#include <string_view>

#include "runner/expect.hpp"

namespace vyra_runner {

using CheckBody = Result (*)();

// One registry entry: the full name ("module.test.title") and the body.
struct Check {
    std::string_view name;
    CheckBody body;
};

}  // namespace vyra_runner
