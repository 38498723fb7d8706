#pragma once

#include <cstdint>

namespace vyra_runner {

// The process-wide count of error-level log messages; the summary and the exit status read it.
// It saturates at the largest uint64 value instead of wrapping.
std::uint64_t loggedErrorCount();
void countLoggedError();
void resetLoggedErrorCount();

}  // namespace vyra_runner
