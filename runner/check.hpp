#pragma once

// What the registry holds. A check body needs the assertion API, so it comes along.

#include <cstddef>
#include <string_view>

#include "runner/expect.hpp"
#include "runner/expect_comparison.hpp"

namespace vyra_runner {

using CheckBody = Result (*)();
// The body of a table of cases: the same for every row, given the row's index.
using RowBody = Result (*)(std::size_t row);

// One registry entry: the full name ("module.test.title", or "module.test.title/row" for a
// row of a table of cases) and the body.
struct Check {
    std::string_view name;
    CheckBody body = nullptr;
    RowBody row_body = nullptr;  // set instead of `body` for a row of a table
    std::size_t row = 0;

    Result run() const { return row_body != nullptr ? row_body(row) : body(); }
};

}  // namespace vyra_runner
