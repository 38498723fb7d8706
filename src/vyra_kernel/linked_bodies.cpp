// The library's own copies of the run-time bodies, compiled once with the library's flags.
// Programs whose translation units could contract or reassociate them call these.

#include "vyra_kernel/detail/homvec4_bodies.hpp"
#include "vyra_kernel/detail/pgl4_bodies.hpp"

namespace vyra_kernel::detail::linked {

double norm(HomVec4 v) noexcept {
    return run::norm(v);
}

HomVec4 normalize(HomVec4 v) noexcept {
    return run::normalize(v);
}

double dot(HomVec4 a, HomVec4 b) noexcept {
    return run::dot(a, b);
}

HomVec4 apply(const PGL4& m, HomVec4 v) noexcept {
    return run::apply(m, v);
}

PGL4 mul(const PGL4& a, const PGL4& b) noexcept {
    return run::mul(a, b);
}

double det(const PGL4& m) noexcept {
    return run::det(m);
}

}  // namespace vyra_kernel::detail::linked
