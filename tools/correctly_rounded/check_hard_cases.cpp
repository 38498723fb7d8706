// Re-checks the hard-to-round arguments of tests/kernel/data (cos.txt, sin.txt, acos.txt) with
// MPFR: for each argument, the distance of the function's exact value from the nearest rounding
// boundary, in ulps of the result: a midpoint between two doubles (hard for rounding to
// nearest) or a double itself (hard for the directed roundings). Prints a summary per file and
// kind; with --list, every argument. With --min-bits K it exits 1 when an argument lies farther
// than 2^-K ulp from every boundary (the checked-in sets hold such arguments: see
// tests/kernel/data/README.md).
//
//   check_hard_cases DATA_DIR [--list] [--min-bits K]

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The summary counts the arguments by how close they lie to their boundary: 2^-k ulp with k at
// least each of these.
constexpr int BUCKETS[] = {50, 40, 30, 0};

using Function = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct Boundary {
    double bits;    // -log2 of the distance in ulps of the result
    bool midpoint;  // the boundary is a midpoint (round to nearest), else a double (directed)
};

// The distance of f(x) from the nearest rounding boundary: with |f(x)| in [2^(e-1), 2^e),
// t = |f(x)| 2^(54 - e) has 54 bits before the point; the integers nearest to t are the
// boundaries, odd ones the midpoints between doubles, even ones the doubles themselves.
Boundary nearestBoundary(Function f, double x) {
    mpfr_t in;
    mpfr_t t;
    mpfr_t nearest;
    mpfr_init2(in, 53);
    mpfr_init2(t, 400);
    mpfr_init2(nearest, 400);
    mpfr_set_d(in, x, MPFR_RNDN);
    f(t, in, MPFR_RNDN);
    mpfr_abs(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, 54 - mpfr_get_exp(t), MPFR_RNDN);
    mpfr_round(nearest, t);
    const bool midpoint = mpfr_get_ui(nearest, MPFR_RNDN) % 2 == 1;
    mpfr_sub(t, t, nearest, MPFR_RNDN);
    const double half_ulps = std::fabs(mpfr_get_d(t, MPFR_RNDN));
    mpfr_clears(in, t, nearest, static_cast<mpfr_ptr>(nullptr));
    return {half_ulps == 0.0 ? INFINITY : 1.0 - std::log2(half_ulps), midpoint};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_hard_cases DATA_DIR [--list]\n");
        return 2;
    }
    bool list = false;
    double min_bits = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") list = true;
        if (arg == "--min-bits" && i + 1 < argc) min_bits = std::atof(argv[++i]);
    }
    struct File {
        const char* name;
        Function f;
    };
    const File files[] = {{"cos.txt", mpfr_cos}, {"sin.txt", mpfr_sin}, {"acos.txt", mpfr_acos}};
    int failures = 0;
    for (const File& file : files) {
        std::ifstream in(std::string(argv[1]) + "/" + file.name);
        if (!in) {
            std::printf("%s: cannot read\n", file.name);
            ++failures;
            continue;
        }
        std::vector<double> midpoint_bits;
        std::vector<double> double_bits;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            const double x = std::strtod(line.c_str(), nullptr);
            const Boundary b = nearestBoundary(file.f, x);
            (b.midpoint ? midpoint_bits : double_bits).push_back(b.bits);
            if (list) {
                std::printf("%s %a 2^-%.1f ulp from a %s\n", file.name, x, b.bits,
                            b.midpoint ? "midpoint" : "double");
            }
            if (b.bits < min_bits) {
                std::printf("%s: %a is 2^-%.1f ulp from the nearest boundary, not hard to round\n",
                            file.name, x, b.bits);
                ++failures;
            }
        }
        for (std::vector<double>* set : {&midpoint_bits, &double_bits}) {
            if (set->empty()) continue;
            std::sort(set->begin(), set->end());
            std::printf("%-8s %6zu next to a %-8s median k %4.1f, max %4.1f;", file.name,
                        set->size(), set == &midpoint_bits ? "midpoint" : "double",
                        (*set)[set->size() / 2], set->back());
            double above = INFINITY;
            for (const int bucket : BUCKETS) {
                const auto count = std::count_if(set->begin(), set->end(), [&](double k) {
                    return k >= bucket && (k < above || std::isinf(above));
                });
                if (std::isinf(above)) {
                    std::printf(" k >= %d: %ld", bucket, long(count));
                } else {
                    std::printf(", %d-%d: %ld", bucket, int(above), long(count));
                }
                above = bucket;
            }
            std::printf("\n");
        }
    }
    return failures == 0 ? 0 : 1;
}
