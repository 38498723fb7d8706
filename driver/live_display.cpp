/*
 * Shows a round's progress on standard error and prints the report there too. Where drawing is not
 * allowed, start does nothing and write still prints.
 */
#include "driver/live_display.hpp"

#include <unistd.h>

#include <cstdio>

#include "runner/services/terminal.hpp"

namespace vyra_driver {

LiveDisplay::LiveDisplay()
    : enabled_(vyra_runner::drawsOnTerminal(STDERR_FILENO)),
      display_(STDERR_FILENO, output_lock_) {}

void LiveDisplay::start() {
    if (enabled_) (void)display_.start("vyra_driver", 0, true);
}

void LiveDisplay::update(std::size_t done, std::size_t total,
                         const std::vector<std::string>& running) {
    if (display_.active()) display_.showProgress(done, total, running);
}

void LiveDisplay::write(std::string_view text) {
    // display_ was built with this same lock; it is held from the erase to the flush so that both
    // happen as one step.
    const std::lock_guard hold{output_lock_};
    display_.eraseNow();
    // Standard error carries the report; a failed write there is ignored, as the runner does.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
}

void LiveDisplay::stop() {
    display_.stopAndRemove();
}

}  // namespace vyra_driver
