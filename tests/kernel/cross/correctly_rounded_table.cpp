// Writes the table that the correctly rounded functions are tested against where MPFR is not
// there for the target (cross builds, run under an emulator or Node.js). Built and run on the
// build machine: MPFR gives the correctly rounded result of every argument.
//
//   correctly_rounded_table DATA_DIR OUT
//
// One line per argument: the function (cos, sin, acos, root), the argument's bits and the
// result's bits, both as 16 hexadecimal digits. The arguments: special values, random ones over
// every exponent and in the ranges the library uses, the doubles next to the fast paths' table
// rows and their edges (multiples of pi/512 for cos and sin; i/256 and i/256 + 1/512 for acos,
// 1/2 and 1 among them), powers of 2 and their neighbours for the root, and the hard-to-round
// arguments of DATA_DIR (each with its negation).

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../edge_arguments.hpp"
#include "../mpfr_reference.hpp"

namespace {

using Reference = int (*)(mpfr_t, const mpfr_t, mpfr_rnd_t);
using vyra_test::mpfrValue;

constexpr double Inf = std::numeric_limits<double>::infinity();

std::vector<double> specials() {
    std::vector<double> out;
    for (const double x :
         {0.0, Inf, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::min(),
          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 1.0, 0.5,
          0x1p-26, 0x1p-27, 0x1.921fb54442d18p-1, 0x1.921fb54442d18p+0, 1e-300, 1e22, 1e300}) {
        out.push_back(x);
        out.push_back(-x);
        out.push_back(std::nextafter(x, 0.0));
        out.push_back(-std::nextafter(x, Inf));
    }
    return out;
}

// Finite random bit patterns: every exponent equally likely.
std::vector<double> overExponents(std::size_t n, std::uint64_t seed, double bound) {
    std::mt19937_64 rng(seed);
    std::vector<double> out;
    while (out.size() < n) {
        const double x = std::bit_cast<double>(rng());
        if (std::isfinite(x) && std::fabs(x) <= bound) out.push_back(x);
    }
    return out;
}

std::vector<double> uniform(std::size_t n, std::uint64_t seed, double lo, double hi) {
    std::mt19937_64 rng(seed);
    std::vector<double> out;
    while (out.size() < n)
        out.push_back(lo + (hi - lo) * std::ldexp(double(rng() >> 11), -53));
    return out;
}

std::vector<double> powersOfTwo() {
    std::vector<double> out;
    for (int e = -1074; e <= 1023; ++e) {
        const double x = std::ldexp(1.0, e);
        out.push_back(x);
        out.push_back(std::nextafter(x, 0.0));
        out.push_back(std::nextafter(x, Inf));
    }
    return out;
}

std::vector<double> hardCases(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(1);
    }
    std::vector<double> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const double x = std::strtod(line.c_str(), nullptr);
        out.push_back(x);
        out.push_back(-x);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR OUT\n", argv[0]);
        return 2;
    }
    vyra_test::useDoubleRange();
    const std::string data = argv[1];
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    constexpr std::size_t N = 20000;
    const auto write = [out](const char* name, Reference f, const std::vector<double>& args) {
        for (const double x : args) {
            std::fprintf(out, "%s %016" PRIx64 " %016" PRIx64 "\n", name,
                         std::bit_cast<std::uint64_t>(x),
                         std::bit_cast<std::uint64_t>(mpfrValue(f, x)));
        }
    };
    for (const auto& [name, f] : {std::pair{"cos", Reference{mpfr_cos}}, {"sin", mpfr_sin}}) {
        write(name, f, specials());
        write(name, f, overExponents(N, name[0] == 'c' ? 1 : 2, Inf));
        write(name, f, uniform(N, name[0] == 'c' ? 3 : 4, -10, 10));
        write(name, f, vyra_test::nearMultiplesOfPi(8, name[0] == 'c' ? 13 : 14, 9, 29));
        write(name, f, hardCases(data + "/" + name + ".txt"));
    }
    write("acos", mpfr_acos, specials());
    write("acos", mpfr_acos, overExponents(N, 5, 1.0));
    write("acos", mpfr_acos, uniform(N, 6, -1, 1));
    write("acos", mpfr_acos, vyra_test::nearAcosCells(2));
    write("acos", mpfr_acos, hardCases(data + "/acos.txt"));
    write("root", vyra_test::mpfrInvFourthRoot, specials());
    write("root", vyra_test::mpfrInvFourthRoot, overExponents(N, 7, Inf));
    write("root", vyra_test::mpfrInvFourthRoot, powersOfTwo());
    return std::fclose(out) == 0 ? 0 : 1;
}
