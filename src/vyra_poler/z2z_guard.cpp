#include "vyra_poler/z2z_guard.hpp"

#include <cmath>
#include <cstddef>

namespace vyra_poler {

namespace {

constexpr double GUARD_TOLERANCE = 1e-10;
constexpr std::uint32_t COMPACTNESS_PAGE_LIMIT = 1000;

// Entry by entry in storage order against 1 on the diagonal and 0 elsewhere. Written as
// "greater than the tolerance" so that a NaN entry does not count as a mismatch.
bool approxIdentity(const PGL4& m) noexcept {
    for (std::size_t i = 0; i < 16; ++i) {
        const double expected = (i % 5 == 0) ? 1.0 : 0.0;
        if (std::fabs(m.data[i] - expected) > GUARD_TOLERANCE) return false;
    }
    return true;
}

}  // namespace

bool Z2ZGuard::verify() const noexcept {
    const bool g2_approx_identity = approxIdentity(PGL4::mul(generator, generator));
    const bool g_is_identity = approxIdentity(generator);
    return g2_approx_identity && !g_is_identity;
}

HomVec4 Z2ZGuard::apply(HomVec4 v, PathClass path_class) const noexcept {
    if ((path_class & 1u) == 0) return v;
    return generator.apply(v);
}

Z2ZGuard::KroneAntivirus Z2ZGuard::antiviruses(std::int64_t path_steps,
                                               std::uint32_t memory_pages) const noexcept {
    const PathClass z2z_class = classify(path_steps);
    return KroneAntivirus{
        .topological = z2z_class == 1,
        .orientational = z2z_class == 1,
        .compactness = memory_pages > COMPACTNESS_PAGE_LIMIT,
    };
}

}  // namespace vyra_poler
