#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace vyra_runner {

// A live display of a run on a terminal: a root item with its count of finished and expected
// items (and, when asked, the seconds since the start) and, below it, the items that run now,
// e.g.
//     [3/36] Test
//       vyra_poler.test.Z2ZGuard: classify odd path → 1 (nontrivial)
// The runner shows its one running check; the driver the check of each server.
// A thread draws it 200 ms after the start and then every 80 ms. Every draw holds the output
// lock that all writers of the terminal share, and a writer that holds the lock calls
// eraseNow() before it writes; the next refresh draws the display again below its output.
// Drawing allocates nothing: each frame is built in a fixed buffer of 4096 bytes.
class ProgressDisplay {
public:
    static constexpr std::size_t frame_capacity = 4096;

    ProgressDisplay(int fd, std::mutex& output_lock) : fd_(fd), output_lock_(output_lock) {}
    ~ProgressDisplay() { stopAndRemove(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Starts the drawing thread when the file descriptor is a terminal; otherwise does
    // nothing and the display stays inactive. Returns whether it started. Whether to draw at
    // all is the caller's to decide, by drawsOnTerminal (runner/services/terminal.hpp).
    bool start(std::string_view root_name, std::uint64_t expected_items, bool show_elapsed = false);
    bool active() const { return thread_.joinable(); }

    // The item that runs now, and its end (which counts it as finished).
    void beginItem(std::string_view name);
    void endItem();

    // All of it at once, for a run of several items at a time: as many of the running items'
    // names as the frame holds.
    void showProgress(std::uint64_t finished_items, std::uint64_t expected_items,
                      std::span<const std::string> running);

    // Erases what is shown. The caller holds the output lock.
    void eraseNow();

    // Stops the thread and erases the display; nothing is drawn afterwards. Takes the output
    // lock, so the caller must not hold it.
    void stopAndRemove();

private:
    void run();
    void draw();
    std::string_view composeFrame(std::span<char> storage);

    const int fd_;
    std::mutex& output_lock_;

    // What to show, guarded by state_mutex_. Lock order: output lock, then state_mutex_.
    std::mutex state_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    char root_name_[128] = {};
    std::size_t root_name_size_ = 0;
    std::uint64_t expected_items_ = 0;
    std::uint64_t finished_items_ = 0;
    bool show_elapsed_ = false;
    std::chrono::steady_clock::time_point started_{};
    // The running items' names, each ended by a line feed.
    char running_[2048] = {};
    std::size_t running_size_ = 0;

    // What is shown, guarded by the output lock.
    char frame_[frame_capacity] = {};
    std::size_t frame_size_ = 0;
    bool shown_ = false;

    std::thread thread_;
};

}  // namespace vyra_runner
