// Must be rejected under -Werror=unused-result: a result computed and dropped is a bug.
#include "vyra_kernel/homvec4.hpp"

void dropped(vyra_kernel::HomVec4 a) {
    vyra_kernel::HomVec4::dot(a, a);
}
