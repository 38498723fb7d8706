#include "runner/reporters/progress_reporter.hpp"

#include <unistd.h>

#include "runner/output.hpp"

namespace vyra_runner {

ProgressReporter::ProgressReporter() : display_(STDERR_FILENO, stderrLock()) {}

ProgressReporter::~ProgressReporter() {
    setActiveProgressDisplay(nullptr);
}

void ProgressReporter::runStarting(std::size_t check_count) {
    // Registered before the thread starts, so no frame is ever drawn that a writer would not
    // erase.
    setActiveProgressDisplay(&display_);
    if (!display_.start("Test", check_count)) setActiveProgressDisplay(nullptr);
}

void ProgressReporter::checkStarting(const CheckInfo& check) {
    display_.beginItem(check.name);
}

void ProgressReporter::checkEnded(const CheckInfo&, const CheckOutcome&) {
    display_.endItem();
}

void ProgressReporter::runEnded(const RunTotals&) {
    display_.stopAndRemove();
    setActiveProgressDisplay(nullptr);
}

}  // namespace vyra_runner
