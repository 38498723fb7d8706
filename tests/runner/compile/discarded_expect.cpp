// Must be rejected under -Werror=unused-result: without VYRA_TRY an expectation checks nothing.
#include "runner/expect.hpp"

vyra_runner::Result body() {
    vyra_runner::expect(1 + 1 == 3);
    return {};
}
