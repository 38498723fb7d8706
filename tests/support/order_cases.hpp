#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vyra_kernel/detail/bit_cast.hpp"
#include "vyra_kernel/pgl4.hpp"

// Cases that prove a fixed order of operations: the library's result equals the fixed order
// written out in the test bit for bit, and each other plausible order gives other bits on the
// same input, so the case would catch the code computing in that order.
namespace vyra_test {

using Bits = std::vector<std::uint64_t>;

// The sixteen entries of a matrix in storage order.
inline Bits bitsOf(const vyra_kernel::PGL4& m) {
    Bits out;
    for (const double v : m.data)
        out.push_back(vyra_kernel::detail::bitCast<std::uint64_t>(v));
    return out;
}

struct OrderCase {
    std::string operation;
    std::function<Bits()> library;
    std::function<Bits()> fixed_order;
    std::vector<std::pair<std::string, std::function<Bits()>>> other_orders;
};

inline void expectEachOrderShows(const std::vector<OrderCase>& cases) {
    for (const OrderCase& c : cases) {
        const Bits fixed = c.fixed_order();
        EXPECT_EQ(fixed, c.library()) << c.operation;
        for (const auto& [name, other] : c.other_orders) {
            EXPECT_NE(fixed, other())
                << c.operation << ": the input does not tell it from " << name;
        }
    }
}

}  // namespace vyra_test
