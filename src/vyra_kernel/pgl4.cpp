#include "vyra_kernel/pgl4.hpp"

#include <cmath>

namespace vyra_kernel {

PGL4 pglTranslate(double tx, double ty, double tz) {
    return PGL4::init(
        {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, tx, ty, tz, 1.0});
}

PGL4 pglScale(double sx, double sy, double sz) {
    return PGL4::init(
        {sx, 0.0, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 0.0, sz, 0.0, 0.0, 0.0, 0.0, 1.0});
}

PGL4 pglRotateZ(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Negation flips the sign bit, so a zero sine gives -0.0 above the diagonal.
    return PGL4::init({c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0});
}

}  // namespace vyra_kernel
