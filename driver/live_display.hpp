#pragma once

// The driver's live display on a terminal, drawn by the runner's own progress display: how
// many checks are done, the time since the round started, and the check each server runs.
// Drawn only where drawsOnTerminal allows it; every other output of the driver goes through
// write(), which erases the display first.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runner/services/progress_display.hpp"

namespace vyra_driver {

class LiveDisplay {
public:
    // Decides from standard error and TERM whether there is a display at all.
    LiveDisplay();

    bool enabled() const { return enabled_; }

    // Starts the display for a round; it shows from 200 ms after this on.
    void start();
    void update(std::size_t done, std::size_t total, const std::vector<std::string>& running);
    // Writes `text` on standard error, below nothing: the display is erased first and drawn
    // again at its next refresh.
    void write(std::string_view text);
    // Removes the display until the next start().
    void stop();

private:
    bool enabled_ = false;
    std::mutex output_lock_;
    vyra_runner::ProgressDisplay display_;
};

}  // namespace vyra_driver
