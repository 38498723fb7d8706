#include "vyra_kernel/pgl4.hpp"

#include "vyra_kernel/correctly_rounded.hpp"

namespace vyra_kernel {

PGL4 pglRotateZ(double angle) noexcept {
    const double c = crCos(angle);
    const double s = crSin(angle);
    // Negation flips the sign bit, so a zero sine gives -0.0 above the diagonal.
    return PGL4::init({c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0});
}

}  // namespace vyra_kernel
