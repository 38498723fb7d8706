#pragma once

#include <cstddef>

#include "runner/check.hpp"

namespace vyra_runner {

// The points at which terminal mode calls the per-check services (leak-checking allocator, log
// threshold, error return trace, progress display), in the order of a run.
void startRunServices(std::size_t check_count, bool stderr_is_terminal);
void beforeCheck(const Check& check);
void afterPassedCheck();
void afterSkippedCheck();
void afterFailedCheck();
// Closes the check's services; true when the check leaked memory.
bool closeCheck();
void finishRunServices();

}  // namespace vyra_runner
