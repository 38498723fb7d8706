#include "vyra_kernel/batch.hpp"

#include <cstddef>

namespace vyra_kernel {

void applyBatch(const PGL4& m, std::span<const HomVec4> points, std::span<HomVec4> results) {
    detail::requireSameSize(points.size(), results.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        results[i] = m.apply(points[i]);
    }
}

}  // namespace vyra_kernel
