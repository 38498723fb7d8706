// Every literal constant of the correctly rounded functions (correctly_rounded/constants.hpp and
// sin_cos_table.hpp, acos_table.hpp), as the library is compiled with it, recomputed with MPFR
// by the derivation the generator writes the files from (tools/correctly_rounded/constants.hpp,
// acos_table.hpp). A mismatch names the element and prints the literal it must have.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "acos_table.hpp"
#include "constants.hpp"
#include "vyra_kernel/correctly_rounded/acos_table.hpp"
#include "vyra_kernel/correctly_rounded/sin_cos.hpp"
#include "vyra_kernel/correctly_rounded/sin_cos_table.hpp"

namespace {

namespace cr = vyra_kernel::detail::cr;
using Bits = std::vector<std::uint64_t>;

template <std::size_t N>
Bits bitsOf(const std::array<std::uint64_t, N>& a) {
    return Bits(a.begin(), a.end());
}
template <std::size_t N>
Bits bitsOf(const std::array<double, N>& a) {
    Bits out;
    for (const double x : a)
        out.push_back(std::bit_cast<std::uint64_t>(x));
    return out;
}
Bits bitsOf(cr::DD d) {
    return {std::bit_cast<std::uint64_t>(d.hi), std::bit_cast<std::uint64_t>(d.lo)};
}
template <std::size_t N>
Bits bitsOf(const std::array<cr::DD, N>& a) {
    Bits out;
    for (const cr::DD& d : a) {
        const Bits b = bitsOf(d);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}
Bits bitsOf(double x) {
    return {std::bit_cast<std::uint64_t>(x)};
}

// The constants as compiled into the library, by name.
const std::map<std::string, Bits>& compiled() {
    static const std::map<std::string, Bits> constants = {
        {"TWO_OVER_PI", bitsOf(cr::TWO_OVER_PI)},
        {"TWO_OVER_PI_D", bitsOf(cr::TWO_OVER_PI_D)},
        {"PIO2_FIXED", bitsOf(cr::PIO2_FIXED)},
        {"PI_FIXED", bitsOf(cr::PI_FIXED)},
        {"PIO2", bitsOf(cr::PIO2)},
        {"PI", bitsOf(cr::PI)},
        {"PIO2_1", bitsOf(cr::PIO2_1)},
        {"PIO2_2", bitsOf(cr::PIO2_2)},
        {"PIO2_3", bitsOf(cr::PIO2_3)},
        {"PIO2_4", bitsOf(cr::PIO2_4)},
        {"SIN_DD", bitsOf(cr::SIN_DD)},
        {"SIN_TAIL", bitsOf(cr::SIN_TAIL)},
        {"COS_DD", bitsOf(cr::COS_DD)},
        {"COS_TAIL", bitsOf(cr::COS_TAIL)},
        {"ASIN_DD", bitsOf(cr::ASIN_DD)},
        {"ASIN_TAIL", bitsOf(cr::ASIN_TAIL)},
        {"INV_PI256", bitsOf(cr::INV_PI256)},
        {"PI256_1", bitsOf(cr::PI256_1)},
        {"PI256_2", bitsOf(cr::PI256_2)},
        {"PI256_3", bitsOf(cr::PI256_3)},
        {"SIN_PI256", bitsOf(cr::SIN_PI256)},
        {"ACOS_BASE", bitsOf(cr::ACOS_BASE)},
        {"ACOS_ROWS", bitsOf(cr::ACOS_ROWS)},
    };
    return constants;
}

std::string nameOf(const vyra_constants::Constant& c) {
    const std::string declaration = c.declaration;
    return declaration.substr(declaration.rfind(' ') + 1);
}

// Element i of c as a reader finds it in the source: TABLE[k].hi, TABLE[k], or the name alone.
std::string elementName(const vyra_constants::Constant& c, std::size_t i) {
    const bool pairs = c.kind == vyra_constants::Constant::Kind::double_doubles;
    std::string name = nameOf(c);
    const std::size_t count = pairs ? c.bits.size() / 2 : c.bits.size();
    if (count > 1) name += "[" + std::to_string(pairs ? i / 2 : i) + "]";
    if (pairs) name += i % 2 == 0 ? ".hi" : ".lo";
    return name;
}

TEST(CorrectlyRoundedConstants, EveryLiteralIsMpfrs) {
    std::vector<vyra_constants::Constant> derived = vyra_constants::deriveConstants();
    for (std::vector<vyra_constants::Constant> table :
         {vyra_constants::deriveSinCosTable(), vyra_constants::deriveAcosTable()})
        for (vyra_constants::Constant& c : table)
            derived.push_back(std::move(c));
    for (const vyra_constants::Constant& c : derived) {
        const auto found = compiled().find(nameOf(c));
        ASSERT_NE(found, compiled().end()) << "the test does not know " << nameOf(c);
        const Bits& have = found->second;
        ASSERT_EQ(have.size(), c.bits.size()) << nameOf(c) << ": element count";
        for (std::size_t i = 0; i < have.size(); ++i) {
            if (have[i] == c.bits[i]) continue;
            vyra_constants::Constant as_compiled = c;
            as_compiled.bits = have;
            ADD_FAILURE() << elementName(c, i) << " is " << vyra_constants::literal(as_compiled, i)
                          << ", MPFR gives " << vyra_constants::literal(c, i);
        }
    }
    // And every constant the test knows is derived.
    EXPECT_EQ(derived.size(), compiled().size());
}

}  // namespace
