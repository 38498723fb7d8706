// What every library source includes first: the check of the arithmetic it is compiled for.
#include "vyra_kernel/detail/fp_form.hpp"

int main() {
    return 0;
}
