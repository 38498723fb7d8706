// crCos, crSin, crAcos and crInvFourthRoot against MPFR, which rounds correctly: every result
// must be MPFR's, bit for bit. The same arguments go through the C library too, and how many of
// them it rounds otherwise is printed (not asserted: it is the machine's, not ours).
//
// The copy that runs follows the vector path (correctly_rounded/fused.hpp): CTest runs the program
// once more on each path forced by VYRA_SIMD, so both copies are checked on x86-64.
//
// VYRA_CR_SWEEP=N multiplies the number of random arguments by N (the long sweep).

#include "vyra_kernel/correctly_rounded.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "edge_arguments.hpp"
#include "mpfr_reference.hpp"
#include "vyra_kernel/correctly_rounded/fused.hpp"
#include "vyra_kernel/simd_path.hpp"

namespace {

using vyra_test::nearAcosCells;
using vyra_test::nearMultiplesOfPi;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double MaxD = std::numeric_limits<double>::max();
constexpr double MinNormal = std::numeric_limits<double>::min();
constexpr double MinSub = std::numeric_limits<double>::denorm_min();

std::uint64_t bitsOf(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// Equal bits, any NaN equal to any NaN.
bool sameResult(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return bitsOf(a) == bitsOf(b);
}

std::string hex(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

using MpfrFunction = std::function<int(mpfr_t, const mpfr_t, mpfr_rnd_t)>;
using vyra_test::mpfrInvFourthRoot;
using vyra_test::mpfrValue;

const bool DOUBLE_RANGE = (vyra_test::useDoubleRange(), true);

#if VYRA_LLVM_LIBC
// LLVM libc's cos, sin and acos, linked under these names (tests/kernel/CMakeLists.txt).
extern "C" double vyra_llvmlibc_cos(double);
extern "C" double vyra_llvmlibc_sin(double);
extern "C" double vyra_llvmlibc_acos(double);
constexpr bool LLVM_LIBC = true;
#else
constexpr double (*vyra_llvmlibc_cos)(double) = nullptr;
constexpr double (*vyra_llvmlibc_sin)(double) = nullptr;
constexpr double (*vyra_llvmlibc_acos)(double) = nullptr;
constexpr bool LLVM_LIBC = false;
#endif

// Debian's LLVM libc is compiled for AVX2 and FMA: on an x86-64 processor without them (the
// Nehalem emulation) it is not called.
bool llvmLibcRuns() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return LLVM_LIBC && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return LLVM_LIBC;
#endif
}
const bool LLVM_LIBC_RUNS = llvmLibcRuns();

struct Function {
    const char* name;
    double (*ours)(double);
    double (*libc)(double);
    MpfrFunction reference;
    // The four-lane form, where there is one.
    void (*lanes)(const double*, double*) = nullptr;
    // LLVM libc's function, a second correctly rounded oracle, where it is linked.
    double (*llvm)(double) = nullptr;
};

const Function COS{"cos",
                   [](double x) { return vyra_kernel::crCos(x); },
                   [](double x) { return std::cos(x); },
                   mpfr_cos,
                   nullptr,
                   vyra_llvmlibc_cos};
const Function SIN{"sin",
                   [](double x) { return vyra_kernel::crSin(x); },
                   [](double x) { return std::sin(x); },
                   mpfr_sin,
                   nullptr,
                   vyra_llvmlibc_sin};
const Function ACOS{"acos",    vyra_kernel::crAcos,          [](double x) { return std::acos(x); },
                    mpfr_acos, vyra_kernel::detail::crAcos4, vyra_llvmlibc_acos};
const Function ROOT{"x^(-1/4)", vyra_kernel::crInvFourthRoot,
                    [](double x) { return std::pow(x, -0.25); }, mpfrInvFourthRoot};

// Checks every argument; reports the first few of ours that differ from MPFR, and prints how
// many of them the C library rounds otherwise.
void checkAll(const Function& f, const std::vector<double>& args, const char* set) {
    std::size_t ours_wrong = 0;
    std::size_t libc_wrong = 0;
    std::size_t llvm_differ = 0;
    std::vector<double> mpfr_results;
    mpfr_results.reserve(args.size());
    for (const double x : args) {
        const double expected = mpfrValue(f.reference, x);
        mpfr_results.push_back(expected);
        const double got = f.ours(x);
        if (!sameResult(got, expected)) {
            ++ours_wrong;
            if (ours_wrong <= 5) {
                ADD_FAILURE() << f.name << "(" << hex(x) << ") = " << hex(got) << ", MPFR "
                              << hex(expected);
            }
        }
        if (!sameResult(f.libc(x), expected)) ++libc_wrong;
        if (f.llvm != nullptr && LLVM_LIBC_RUNS && !sameResult(f.llvm(x), got) &&
            ++llvm_differ <= 5) {
            ADD_FAILURE() << f.name << "(" << hex(x) << ") = " << hex(got) << ", LLVM libc "
                          << hex(f.llvm(x)) << ", MPFR " << hex(expected);
        }
    }
    EXPECT_EQ(llvm_differ, 0U) << f.name << " against LLVM libc over " << set;
    EXPECT_EQ(ours_wrong, 0U) << f.name << " over " << set;
    // The four-lane form: the arguments four at a time, in every lane (the set shifted by one
    // argument each round).
    std::size_t lanes_wrong = 0;
    if (f.lanes != nullptr && !args.empty()) {
        for (std::size_t shift = 0; shift < 4; ++shift) {
            for (std::size_t i = 0; i < args.size(); i += 4) {
                double in[4];
                double out[4];
                std::size_t at[4];
                for (std::size_t j = 0; j < 4; ++j) {
                    at[j] = (i + j + shift) % args.size();
                    in[j] = args[at[j]];
                }
                f.lanes(in, out);
                for (std::size_t j = 0; j < 4; ++j) {
                    const double expected = mpfr_results[at[j]];
                    if (!sameResult(out[j], expected) && ++lanes_wrong <= 5) {
                        ADD_FAILURE() << f.name << " lane " << j << " (" << hex(in[j])
                                      << ") = " << hex(out[j]) << ", MPFR " << hex(expected);
                    }
                }
            }
            if (args.size() > 100000) break;  // the large sets once: each lane sees every fourth
        }
        EXPECT_EQ(lanes_wrong, 0U) << f.name << " four lanes over " << set;
    }
    std::printf("%-9s %-28s %9zu arguments: vyra wrong %zu, C library wrong %zu%s%s\n", f.name, set,
                args.size(), ours_wrong, libc_wrong,
                f.llvm != nullptr && LLVM_LIBC_RUNS ? ", LLVM libc compared" : "",
                f.lanes != nullptr
                    ? (lanes_wrong == 0 ? ", four lanes all right" : ", four lanes WRONG")
                    : "");
}

std::size_t sweepFactor() {
    const char* text = std::getenv("VYRA_CR_SWEEP");
    const long factor = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
    return factor > 0 ? std::size_t(factor) : 1;
}

// Random doubles with every exponent equally likely: random bit patterns, finite ones only.
std::vector<double> randomOverExponents(std::size_t n, std::uint64_t seed, bool positive) {
    std::mt19937_64 rng(seed);
    std::vector<double> out;
    out.reserve(n);
    while (out.size() < n) {
        std::uint64_t bits = rng();
        if (positive) bits &= ~(std::uint64_t{1} << 63);
        const double x = std::bit_cast<double>(bits);
        if (std::isfinite(x)) out.push_back(x);
    }
    return out;
}

std::vector<double> randomUniform(std::size_t n, std::uint64_t seed, double lo, double hi) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> out(n);
    for (double& x : out)
        x = dist(rng);
    return out;
}

// Arguments of acos whose magnitude is random over the exponents below 1.
std::vector<double> randomBelowOne(std::size_t n, std::uint64_t seed) {
    std::vector<double> out;
    for (const double x : randomOverExponents(4 * n, seed, false)) {
        if (std::fabs(x) <= 1.0) out.push_back(x);
        if (out.size() == n) break;
    }
    return out;
}

std::vector<double> specialArguments() {
    std::vector<double> out = {0.0,
                               -0.0,
                               Inf,
                               -Inf,
                               NaN,
                               -NaN,
                               MinSub,
                               -MinSub,
                               MinNormal,
                               -MinNormal,
                               MaxD,
                               -MaxD,
                               1.0,
                               -1.0,
                               0.5,
                               -0.5,
                               0x1p-26,
                               0x1p-27,
                               0x1.fffffffffffffp-27,
                               0x1.0000000000001p-26,
                               0x1.fffffffffffffp-28,
                               3 * MinSub,
                               0x1.fffffffffffffp-1023,
                               1e-300,
                               1e300};
    // Both sides of pi/4, where the reduction starts.
    for (double x = 0x1.921fb54442d18p-1, i = 0; i < 4; ++i) {
        out.push_back(x);
        out.push_back(-x);
        x = std::nextafter(x, Inf);
    }
    return out;
}

std::vector<double> acosSpecialArguments() {
    std::vector<double> out = specialArguments();
    // +-1 and just inside and outside, and both sides of +-1/2 where the method changes.
    for (const double edge : {1.0, 0.5}) {
        double inside = edge;
        double outside = edge;
        for (int i = 0; i < 8; ++i) {
            inside = std::nextafter(inside, 0.0);
            outside = std::nextafter(outside, Inf);
            for (const double x : {inside, outside}) {
                out.push_back(x);
                out.push_back(-x);
            }
        }
    }
    return out;
}

// Powers of 16 (exact roots) and of 2, each with its neighbours; the root's rounding is
// closest to a tie next to its exact cases.
std::vector<double> rootSpecialArguments() {
    std::vector<double> out = specialArguments();
    for (int e = -1074; e <= 1023; ++e) {
        double x = std::ldexp(1.0, e);
        out.push_back(x);
        double below = x;
        double above = x;
        for (int i = 0; i < 4; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, Inf);
            out.push_back(below);
            if (std::isfinite(above)) out.push_back(above);
        }
    }
    // Fourth powers of doubles with few bits (exact as doubles), and their neighbours.
    for (std::uint64_t m = 3; m < 4096; m += 2) {
        const double y = double(m);
        const double x = y * y * y * y;
        for (const double scaled : {x, std::ldexp(x, -400), std::ldexp(x, 400)}) {
            out.push_back(scaled);
            out.push_back(std::nextafter(scaled, 0.0));
            out.push_back(std::nextafter(scaled, Inf));
        }
    }
    return out;
}

// One hexadecimal double a line, from the published hard-to-round arguments; each also negated.
std::vector<double> hardCases(const char* file) {
    const std::string path = std::string(VYRA_CR_DATA_DIR) + "/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const double x = std::strtod(line.c_str(), nullptr);
        out.push_back(x);
        out.push_back(-x);
    }
    return out;
}

// Whether the second oracle takes part: without Debian's libllvmlibc-22-dev the results are
// compared with MPFR alone.
TEST(CorrectlyRounded, LlvmLibcIsTheSecondOracle) {
    if (!LLVM_LIBC) GTEST_SKIP() << "LLVM libc is not installed (libllvmlibc-22-dev)";
    if (!LLVM_LIBC_RUNS) GTEST_SKIP() << "LLVM libc needs AVX2 and FMA, which this processor lacks";
    // Linked under its own name: std::cos is still the C library's.
    EXPECT_TRUE(sameResult(vyra_llvmlibc_cos(1.0), vyra_kernel::crCos(1.0)));
    EXPECT_NE(reinterpret_cast<void*>(vyra_llvmlibc_cos),
              reinterpret_cast<void*>(static_cast<double (*)(double)>(std::cos)));
}

TEST(CorrectlyRounded, SpecialValuesAreTheCLibrarys) {
    using vyra_kernel::crAcos;
    using vyra_kernel::crCos;
    using vyra_kernel::crInvFourthRoot;
    using vyra_kernel::crSin;
    struct Case {
        double got, expected;
    };
    const Case cases[] = {
        {crSin(-0.0), -0.0},
        {crSin(0.0), 0.0},
        {crCos(-0.0), 1.0},
        {crSin(Inf), NaN},
        {crCos(-Inf), NaN},
        {crSin(NaN), NaN},
        {crCos(NaN), NaN},
        {crAcos(NaN), NaN},
        {crAcos(1.0), 0.0},
        {crAcos(-1.0), 0x1.921fb54442d18p+1},
        {crAcos(0.0), 0x1.921fb54442d18p+0},
        {crAcos(std::nextafter(1.0, 2.0)), NaN},
        {crAcos(-Inf), NaN},
        {crAcos(Inf), NaN},
        {crInvFourthRoot(0.0), Inf},
        {crInvFourthRoot(-0.0), Inf},
        {crInvFourthRoot(Inf), 0.0},
        {crInvFourthRoot(-1.0), NaN},
        {crInvFourthRoot(-Inf), NaN},
        {crInvFourthRoot(NaN), NaN},
        {crInvFourthRoot(16.0), 0.5},
        {crInvFourthRoot(0x1p-1072), 0x1p+268},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameResult(c.got, c.expected)) << hex(c.got);
}

// The fused copies run on the AVX2 path of a processor with FMA and on aarch64; the Dekker
// form on x86-64's SSE2 path (VYRA_SIMD=sse2, or a processor without AVX2 or FMA).
TEST(CorrectlyRounded, TheCopyFollowsTheVectorPath) {
    using vyra_kernel::detail::SimdPath;
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool fused =
        vyra_kernel::detail::activeSimdPath() == SimdPath::avx2 && __builtin_cpu_supports("fma");
#elif defined(__aarch64__)
    const bool fused = true;
#else
    const bool fused = false;
#endif
    EXPECT_EQ(vyra_kernel::detail::crFused(), fused);
    std::printf("the %s copy runs\n", vyra_kernel::detail::crFused() ? "fused" : "Dekker");
}

// The root's exact integer decision, which the fast path leaves almost nothing to: from the
// correct root and each neighbour as candidates it must find the correct root, for arguments
// next to the midpoints of their roots, next to the powers of 16, and at random.
TEST(CorrectlyRounded, RootDecisionFindsTheNearestFromEitherNeighbour) {
    std::mt19937_64 rng(11);
    std::vector<double> xs;
    for (int i = 0; i < 3000; ++i) {
        // xs in [1, 16): a random one, and the double nearest to m^-4 for a midpoint m.
        const double y = std::ldexp(double((rng() >> 11) | (std::uint64_t{1} << 52)), -53);
        const double m = y + std::ldexp(1.0, -54);  // halfway to the next double up
        xs.push_back(std::ldexp(double((rng() >> 11) | (std::uint64_t{1} << 52)), -52 + i % 4));
        mpfr_t t;
        mpfr_init2(t, 400);
        mpfr_set_d(t, m, MPFR_RNDN);
        mpfr_pow_si(t, t, -4, MPFR_RNDN);
        const double x = mpfr_get_d(t, MPFR_RNDN);
        mpfr_clear(t);
        for (const double near : {x, std::nextafter(x, 0.0), std::nextafter(x, 32.0)}) {
            if (near >= 1.0 && near < 16.0) xs.push_back(near);
        }
    }
    for (const double near16 : {1.0, std::nextafter(1.0, 2.0), std::nextafter(16.0, 0.0)}) {
        xs.push_back(near16);
    }
    std::size_t wrong = 0;
    for (const double xs_value : xs) {
        const double expected = mpfrValue(ROOT.reference, xs_value);
        int e = 0;
        const double mant = std::frexp(xs_value, &e);  // xs = mant 2^e, mant in [1/2, 1)
        const auto X = static_cast<std::uint64_t>(std::ldexp(mant, 52 + e));
        for (const double candidate :
             {expected, std::nextafter(expected, 0.0), std::nextafter(expected, 2.0)}) {
            const double got = vyra_kernel::detail::nearestFourthRoot(candidate, X);
            if (!sameResult(got, expected) && ++wrong <= 5) {
                ADD_FAILURE() << "xs " << hex(xs_value) << " from " << hex(candidate) << ": "
                              << hex(got) << ", MPFR " << hex(expected);
            }
        }
    }
    EXPECT_EQ(wrong, 0U);
}

// The step rotation of the pi_1 traversal is computed while the program is built.
static_assert(vyra_kernel::crCos(0.031415926535897934) == 0x1.ffbf52e9d1086p-1);
static_assert(vyra_kernel::crSin(0.031415926535897934) == 0x1.015122df7586p-5);
static_assert(vyra_kernel::crSin(-0.0) == 0.0 &&
              std::bit_cast<std::uint64_t>(vyra_kernel::crSin(-0.0)) >> 63 == 1);

TEST(CorrectlyRounded, CompileTimeValuesAreTheRunTimeOnes) {
    constexpr double args[] = {0.1, -2.5, 1e22, 0x1.921fb54442d18p+0, 1e300};
    constexpr double cosines[] = {vyra_kernel::crCos(args[0]), vyra_kernel::crCos(args[1]),
                                  vyra_kernel::crCos(args[2]), vyra_kernel::crCos(args[3]),
                                  vyra_kernel::crCos(args[4])};
    constexpr double sines[] = {vyra_kernel::crSin(args[0]), vyra_kernel::crSin(args[1]),
                                vyra_kernel::crSin(args[2]), vyra_kernel::crSin(args[3]),
                                vyra_kernel::crSin(args[4])};
    for (std::size_t i = 0; i < std::size(args); ++i) {
        volatile double x = args[i];
        EXPECT_TRUE(sameResult(cosines[i], vyra_kernel::crCos(x))) << hex(args[i]);
        EXPECT_TRUE(sameResult(sines[i], vyra_kernel::crSin(x))) << hex(args[i]);
    }
}

struct SetCase {
    const Function* function;
    const char* set;
    std::function<std::vector<double>()> arguments;
};

void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.function->name << ", " << c.set;
}

class AgainstMpfr : public testing::TestWithParam<SetCase> {};

TEST_P(AgainstMpfr, EveryResultIsMpfrs) {
    const SetCase& c = GetParam();
    checkAll(*c.function, c.arguments(), c.set);
}

const std::size_t SWEEP = sweepFactor();

INSTANTIATE_TEST_SUITE_P(
    Sets, AgainstMpfr,
    testing::Values(
        SetCase{&COS, "random, every exponent",
                [] { return randomOverExponents(400000 * SWEEP, 1, false); }},
        SetCase{&SIN, "random, every exponent",
                [] { return randomOverExponents(400000 * SWEEP, 2, false); }},
        SetCase{&COS, "random in [-10, 10]",
                [] { return randomUniform(300000 * SWEEP, 3, -10, 10); }},
        SetCase{&SIN, "random in [-10, 10]",
                [] { return randomUniform(300000 * SWEEP, 4, -10, 10); }},
        SetCase{&ACOS, "random, every exponent", [] { return randomBelowOne(300000 * SWEEP, 5); }},
        SetCase{&ACOS, "random in [-1, 1]", [] { return randomUniform(300000 * SWEEP, 6, -1, 1); }},
        SetCase{&ROOT, "random, every exponent",
                [] { return randomOverExponents(400000 * SWEEP, 7, true); }},
        SetCase{&ROOT, "random in [1e-300, 1e300]",
                [] {
                    std::vector<double> out = randomUniform(300000 * SWEEP, 8, -690.0, 690.0);
                    for (double& x : out)
                        x = std::exp(x);
                    return out;
                }},
        SetCase{&COS, "next to multiples of pi/4",
                [] { return nearMultiplesOfPi(4 * SWEEP, 9, 2, 1023); }},
        SetCase{&SIN, "next to multiples of pi/4",
                [] { return nearMultiplesOfPi(4 * SWEEP, 10, 2, 1023); }},
        SetCase{&COS, "next to multiples of pi/512",
                [] { return nearMultiplesOfPi(64 * SWEEP, 13, 9, 29); }},
        SetCase{&SIN, "next to multiples of pi/512",
                [] { return nearMultiplesOfPi(64 * SWEEP, 14, 9, 29); }},
        SetCase{&COS, "special", specialArguments}, SetCase{&SIN, "special", specialArguments},
        SetCase{&ACOS, "special, +-1, +-1/2", acosSpecialArguments},
        SetCase{&ROOT, "special, powers, 4th powers", rootSpecialArguments},
        SetCase{&COS, "hard to round", [] { return hardCases("cos.txt"); }},
        SetCase{&SIN, "hard to round", [] { return hardCases("sin.txt"); }},
        SetCase{&ACOS, "hard to round", [] { return hardCases("acos.txt"); }},
        SetCase{&ACOS, "table rows and their edges", [] { return nearAcosCells(4); }}),
    [](const testing::TestParamInfo<SetCase>& info) {
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.function->name; *p != 0; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        }
        return name;
    });

}  // namespace
