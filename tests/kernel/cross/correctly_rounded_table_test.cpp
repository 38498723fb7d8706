// crCos, crSin, crAcos and crInvFourthRoot against the table of correctly rounded results that
// the build machine computed with MPFR (correctly_rounded_table.cpp), for targets without an
// MPFR of their own: every result must be the table's, bit for bit (a NaN any NaN).

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/detail/bit_cast.hpp"

namespace {

struct Function {
    const char* name;
    double (*ours)(double);
};

const Function FUNCTIONS[] = {
    {"cos", [](double x) { return vyra_kernel::crCos(x); }},
    {"sin", [](double x) { return vyra_kernel::crSin(x); }},
    {"acos", vyra_kernel::crAcos},
    {"root", vyra_kernel::crInvFourthRoot},
};

struct Entry {
    char name[8];
    std::uint64_t x_bits;
    std::uint64_t expected_bits;
};

// The whole table, read once for all four functions.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out;
        std::FILE* file = std::fopen(VYRA_CR_TABLE, "r");
        if (file == nullptr) return out;
        Entry e{};
        while (std::fscanf(file, "%7s %" SCNx64 " %" SCNx64, e.name, &e.x_bits, &e.expected_bits) ==
               3)
            out.push_back(e);
        std::fclose(file);
        return out;
    }();
    return entries;
}

void PrintTo(const Function& f, std::ostream* out) {
    *out << f.name;
}

class AgainstTable : public testing::TestWithParam<Function> {};

TEST_P(AgainstTable, EveryResultIsTheCorrectlyRoundedOne) {
    const Function& f = GetParam();
    ASSERT_FALSE(table().empty()) << "no table at " << VYRA_CR_TABLE;
    std::size_t checked = 0;
    std::size_t wrong = 0;
    for (const Entry& e : table()) {
        if (std::string_view(e.name) != f.name) continue;
        const double x = vyra_kernel::detail::bitCast<double>(e.x_bits);
        const double expected = vyra_kernel::detail::bitCast<double>(e.expected_bits);
        const double got = f.ours(x);
        ++checked;
        const bool same = std::isnan(expected)
                              ? std::isnan(got)
                              : vyra_kernel::detail::bitCast<std::uint64_t>(got) == e.expected_bits;
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") = " << got << ", MPFR "
                          << expected;
        }
    }
    EXPECT_GT(checked, 1000U) << "the table has too few arguments of " << f.name;
    EXPECT_EQ(wrong, 0U) << f.name << " over " << checked << " arguments";
}

// crAcos4 (fsDistanceBatch's) on the acos arguments four at a time, as they come in the table
// (special, random, hard to round side by side): every lane must be the table's result.
TEST(AgainstTable, EveryLaneOfTheFourLaneAcosIsTheCorrectlyRoundedOne) {
    std::vector<Entry> entries;
    for (const Entry& e : table()) {
        if (std::string_view(e.name) == "acos") entries.push_back(e);
    }
    ASSERT_GT(entries.size(), 1000U);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i + 4 <= entries.size(); i += 4) {
        double x[4];
        double got[4];
        for (std::size_t j = 0; j < 4; ++j)
            x[j] = vyra_kernel::detail::bitCast<double>(entries[i + j].x_bits);
        vyra_kernel::detail::crAcos4(x, got);
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint64_t expected = entries[i + j].expected_bits;
            const bool same = std::isnan(vyra_kernel::detail::bitCast<double>(expected))
                                  ? std::isnan(got[j])
                                  : vyra_kernel::detail::bitCast<std::uint64_t>(got[j]) == expected;
            if (!same && ++wrong <= 5) {
                ADD_FAILURE() << "acos lane " << j << " (" << std::hexfloat << x[j]
                              << ") = " << got[j] << ", MPFR "
                              << vyra_kernel::detail::bitCast<double>(expected);
            }
        }
    }
    EXPECT_EQ(wrong, 0U);
}

INSTANTIATE_TEST_SUITE_P(Functions, AgainstTable, testing::ValuesIn(FUNCTIONS),
                         [](const testing::TestParamInfo<Function>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
