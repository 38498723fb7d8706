// Results on generic inputs compared bit for bit with a plain re-derivation written here on
// row-major double[4][4] arrays, straight from the formulas and their order of operations.
#include <gtest/gtest.h>

#include <cmath>

#include "same_bits.hpp"
#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/vyra_kernel.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// Indexed m[row][column], unlike the column-major storage of PGL4, so values cross over only
// through toPGL4 and fromRowMajor.
struct Plain {
    double m[4][4];
};

Plain plainFromRows(const double rows[4][4]) {
    Plain p{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            p.m[r][c] = rows[r][c];
        }
    }
    return p;
}

PGL4 toPGL4(const Plain& p) {
    std::array<std::array<double, 4>, 4> rows{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = p.m[r][c];
        }
    }
    return PGL4::fromRowMajor(rows);
}

// The sum starts at +0.0 and takes the products from left to right. Both matter for the bits:
// another order rounds differently, and starting with the first product could leave -0.0 where
// this gives +0.0.
Plain plainMul(const Plain& a, const Plain& b) {
    Plain out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            sum = sum + a.m[r][0] * b.m[0][c];
            sum = sum + a.m[r][1] * b.m[1][c];
            sum = sum + a.m[r][2] * b.m[2][c];
            sum = sum + a.m[r][3] * b.m[3][c];
            out.m[r][c] = sum;
        }
    }
    return out;
}

Plain plainTranspose(const Plain& a) {
    Plain out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] = a.m[c][r];
        }
    }
    return out;
}

// Column-major storage order: column by column, top to bottom.
template <typename F>
void forEachInStorageOrder(F f) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            f(r, c);
        }
    }
}

// Expands along the first row of the matrix with rows (a, b, c), (d, e, f), (g, h, i).
double plainDet3(double a, double b, double c, double d, double e, double f, double g, double h,
                 double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Collects the remaining entries row by row. Both skipped indices must lie in 0 to 3: otherwise
// more than nine entries pass the test and s overflows.
double plainMinor(const Plain& a, int skip_r, int skip_c) {
    double s[9];
    int n = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (r != skip_r && c != skip_c) s[n++] = a.m[r][c];
        }
    }
    return plainDet3(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
}

// Cofactor expansion along row 0, with the four terms combined from left to right; regrouping them
// can change the last bits.
double plainDet(const Plain& a) {
    return a.m[0][0] * plainMinor(a, 0, 0) - a.m[0][1] * plainMinor(a, 0, 1) +
           a.m[0][2] * plainMinor(a, 0, 2) - a.m[0][3] * plainMinor(a, 0, 3);
}

// Newton's iteration X = X (2 I - M X), started from the transpose of M over its squared Frobenius
// norm. Since I - M X is squared by each update, convergence is slow at first and then very fast.
Plain plainInverse(const Plain& self, double delta, unsigned max_iter) {
    Plain M = self;
    // Delta goes in before the norm and the transpose are taken, so the guess and all residuals
    // refer to the shifted matrix.
    for (int i = 0; i < 4; ++i) {
        M.m[i][i] += delta;
    }
    double norm_sq = 0.0;
    // Floating-point addition is not associative, so the squares are added column by column, the
    // storage order, to reach the same last bits.
    forEachInStorageOrder([&](int r, int c) { norm_sq += M.m[r][c] * M.m[r][c]; });
    Plain X = plainTranspose(M);
    for (auto& row : X.m) {
        for (double& e : row) {
            e /= norm_sq;
        }
    }
    for (unsigned k = 0; k < max_iter; ++k) {
        const Plain MX = plainMul(M, X);
        Plain T{};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                T.m[r][c] = 2.0 * (r == c ? 1.0 : 0.0) - MX.m[r][c];
            }
        }
        // X stands on the left of the correction; T X would be equal in exact arithmetic but
        // rounds differently.
        X = plainMul(X, T);
        // The residual is measured on the updated X, so a nonzero limit makes at least one update
        // before the loop can stop.
        const Plain R = plainMul(M, X);
        double residual = 0.0;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                const double diff = std::fabs(R.m[r][c] - (r == c ? 1.0 : 0.0));
                // NaN differences are skipped. If all are NaN, as for a zero matrix with delta 0,
                // the residual stays 0 and the loop stops after one update with X still NaN.
                if (!std::isnan(diff)) residual = std::fmax(residual, diff);
            }
        }
        if (residual < 1e-12) break;
    }
    return X;
}

const double kGeneric[4][4] = {{1.7, -0.4, 0.25, 3.1},
                               {0.6, 2.3, -1.9, 0.05},
                               {-0.8, 0.7, 1.45, -2.2},
                               {0.3, -1.6, 0.9, 0.85}};

// The zero row makes Jc Jc^T singular, so only delta keeps it invertible.
const double kJc[4][4] = {
    {0.9, 0.2, -0.3, 0.0}, {0.1, -0.7, 0.4, 0.6}, {0.0, 0.0, 0.0, 0.0}, {-0.5, 0.3, 0.8, 0.2}};

TEST(Golden, FsDistanceOfGenericPoints) {
    const HomVec4 a{0.3, -1.2, 2.5, 0.7};
    const HomVec4 b{-1.1, 0.4, 0.9, 2.3};
    const double na = std::sqrt(0.3 * 0.3 + 1.2 * 1.2 + 2.5 * 2.5 + 0.7 * 0.7);
    const double nb = std::sqrt(1.1 * 1.1 + 0.4 * 0.4 + 0.9 * 0.9 + 2.3 * 2.3);
    const double dot = 0.3 * -1.1 + -1.2 * 0.4 + 2.5 * 0.9 + 0.7 * 2.3;
    // The absolute value gives a point and its negation the same distance. The quotient is about
    // 3.05 / 7.86 = 0.39 here, so the limit of 1 below does not act on these inputs.
    const double d = std::fabs(dot) / (na * nb);
    EXPECT_TRUE(sameBits(vyra_kernel::crAcos(std::fmin(d, 1.0)), vyra_kernel::fsDistance(a, b)));
}

// Sevenths make the order of the cofactor sums show in the last bits of the determinant.
const double kSevenths[4][4] = {{-23.0 / 7, -12.0 / 7, -4.0 / 7, 35.0 / 7},
                                {35.0 / 7, -19.0 / 7, -38.0 / 7, 20.0 / 7},
                                {8.0 / 7, -20.0 / 7, 36.0 / 7, 28.0 / 7},
                                {-22.0 / 7, -26.0 / 7, 4.0 / 7, 24.0 / 7}};

TEST(Golden, DeterminantAndNormalizeDet) {
    for (const auto* rows : {kGeneric, kSevenths}) {
        const Plain p = plainFromRows(rows);
        const PGL4 m = toPGL4(p);
        const double d = plainDet(p);
        EXPECT_TRUE(sameBits(d, m.det()));
        // The floor of 1e-15 is not modelled here, so a matrix added to the list needs a
        // determinant of at least that magnitude.
        const double scale = vyra_kernel::crInvFourthRoot(std::fabs(d));
        Plain scaled = p;
        for (auto& row : scaled.m) {
            for (double& e : row)
                e = scale * e;
        }
        EXPECT_TRUE(sameBits(toPGL4(scaled), m.normalizeDet()));
    }
}

TEST(Golden, InverseOfGenericMatrix) {
    const Plain p = plainFromRows(kGeneric);
    // Zero steps compares the bare guess; larger limits add updates and let the residual end the
    // loop first.
    for (const unsigned steps : {0u, 3u, 8u, 40u}) {
        for (const double delta : {0.0, 1e-10, 0.3}) {
            EXPECT_TRUE(
                sameBits(toPGL4(plainInverse(p, delta, steps)), toPGL4(p).inverse(delta, steps)))
                << "steps " << steps << " delta " << delta;
        }
    }
}

TEST(Golden, PiLambdaOfGenericJc) {
    const Plain jc = plainFromRows(kJc);
    const double delta = 1e-10;
    const Plain jct = plainTranspose(jc);
    Plain jjt = plainMul(jc, jct);
    for (int i = 0; i < 4; ++i) {
        // Delta enters twice, here and again inside plainInverse: the diagonal entry of the zero
        // row becomes 1e-10 + 1e-10 = 2e-10. Dropping either one changes the bits.
        jjt.m[i][i] += delta;
    }
    // Computes Jc^T (Jc Jc^T)^-1 Jc with the left product first, since the grouping affects
    // rounding. The inverse gets exactly 8 steps at most, converged or not.
    const Plain part = plainMul(plainMul(jct, plainInverse(jjt, delta, 8)), jc);
    Plain pi{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            pi.m[r][c] = (r == c ? 1.0 : 0.0) - part.m[r][c];
        }
    }
    EXPECT_TRUE(sameBits(toPGL4(pi), vyra_kernel::computeProjector(toPGL4(jc), delta)));
}

TEST(Golden, ApplyAndDeformedProductOfGenericValues) {
    const Plain a = plainFromRows(kGeneric);
    const Plain b = plainFromRows(kJc);
    const HomVec4 v{0.3, -1.2, 2.5, 0.7};
    const double comps[4] = {v.x, v.y, v.z, v.w};
    double out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = 0.0;
        for (int c = 0; c < 4; ++c) {
            out[r] = out[r] + a.m[r][c] * comps[c];
        }
    }
    EXPECT_TRUE(sameBits(HomVec4{out[0], out[1], out[2], out[3]}, toPGL4(a).apply(v)));

    Plain deformed = plainMul(a, b);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Adds the entrywise product to the matrix product, multiplying by 0.37 first: entry
            // (0, 0) gains (0.37 * 1.7) * 0.9, about 0.566.
            deformed.m[r][c] += 0.37 * a.m[r][c] * b.m[r][c];
        }
    }
    EXPECT_TRUE(
        sameBits(toPGL4(deformed), vyra_kernel::deformedTensorProduct(toPGL4(a), toPGL4(b), 0.37)));
}

}  // namespace
