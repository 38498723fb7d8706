#pragma once

// The driver's live display on a terminal: how many checks are done, the check each server
// runs, and the time since the start. Drawn on standard error only when it is a terminal and
// TERM names one that is not "dumb"; erased before any other output.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vyra_driver {

class LiveDisplay {
public:
    using Clock = std::chrono::steady_clock;

    // Decides from standard error and TERM whether there is a display at all.
    LiveDisplay();

    bool enabled() const { return enabled_; }

    // Draws the display, at most every 80 ms and not before 200 ms after the start.
    void update(std::size_t done, std::size_t total, const std::vector<std::string>& running);
    // Erases what is shown, so that the next output starts where the display was.
    void erase();

private:
    bool enabled_ = false;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
};

// The lines of one frame, each cut to `columns` - 1 characters so that none wraps.
std::vector<std::string> liveDisplayLines(std::size_t done, std::size_t total,
                                          const std::vector<std::string>& running, double seconds,
                                          std::size_t columns);

}  // namespace vyra_driver
