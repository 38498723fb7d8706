#pragma once

#include <span>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"
#include "vyra_kernel/simd_path.hpp"

namespace vyra_kernel {

// results[i] = m.apply(points[i]) for every i, each bit for bit the single call. The spans must
// have the same size (a mismatch is a caller's bug and stops the program, as a bad index does);
// results may be points itself, but no other overlap is allowed.
void applyBatch(const PGL4& m, std::span<const HomVec4> points,
                std::span<HomVec4> results) noexcept;

// Many points against one, many matrices by one: results[i] is the single call on element i,
// bit for bit (NaN signs aside), with the same size rule as applyBatch. Each lane of the vector
// code runs one element through the single call's operations in their order; the elements, not
// the operations within one, are spread over the lanes. The results may not overlap the inputs,
// except that normalizeBatch and mulBatch may write over points and matrices themselves.
//
// results[i] = HomVec4::dot(points[i], b).
void dotBatch(std::span<const HomVec4> points, HomVec4 b, std::span<double> results) noexcept;
// results[i] = fsDistance(points[i], b).
void fsDistanceBatch(std::span<const HomVec4> points, HomVec4 b,
                     std::span<double> results) noexcept;
// results[i] = points[i].normalize().
void normalizeBatch(std::span<const HomVec4> points, std::span<HomVec4> results) noexcept;
// results[i] = PGL4::mul(matrices[i], m): each matrix times m on its right.
void mulBatch(std::span<const PGL4> matrices, const PGL4& m, std::span<PGL4> results) noexcept;

namespace detail {

// The batch forms above on the given vector path, which the processor must support.
void dotBatchOn(SimdPath path, std::span<const HomVec4> points, HomVec4 b,
                std::span<double> results) noexcept;
void fsDistanceBatchOn(SimdPath path, std::span<const HomVec4> points, HomVec4 b,
                       std::span<double> results) noexcept;
void normalizeBatchOn(SimdPath path, std::span<const HomVec4> points,
                      std::span<HomVec4> results) noexcept;
void mulBatchOn(SimdPath path, std::span<const PGL4> matrices, const PGL4& m,
                std::span<PGL4> results) noexcept;

constexpr void requireSameSize(std::size_t a, std::size_t b) {
    if (a != b) __builtin_trap();
}

}  // namespace detail

}  // namespace vyra_kernel
