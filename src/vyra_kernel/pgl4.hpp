#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel {

// A 4x4 matrix of doubles acting on column vectors from the left.
struct PGL4 {
    std::array<double, 16> data;  // column-major: entry (r, c) is data[c * 4 + r]

    static PGL4 init(const std::array<double, 16>& data);
    static PGL4 identity();
    static PGL4 fromRowMajor(const std::array<std::array<double, 4>, 4>& m);
    double get(std::size_t row, std::size_t col) const;
    void set(std::size_t row, std::size_t col, double val);
    HomVec4 apply(HomVec4 v) const;
    static PGL4 mul(const PGL4& a, const PGL4& b);
    PGL4 transpose() const;
    double det() const;
    PGL4 normalizeDet() const;
    PGL4 inverse(double delta, std::uint32_t max_iter) const;
};

PGL4 pglTranslate(double tx, double ty, double tz);
PGL4 pglScale(double sx, double sy, double sz);
PGL4 pglRotateZ(double angle);
// Evaluated when the program is built; a singular argument is a compile error.
consteval PGL4 pglFromHomogeneous(const std::array<std::array<double, 4>, 4>& m);

}  // namespace vyra_kernel
