#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

namespace vyra_runner {

// A live display of a run on a terminal: a root item with its count of finished and expected
// items and, below it, the item that runs now, e.g.
//     [3/36] Test
//       vyra_poler.test.Z2ZGuard: classify odd path → 1 (nontrivial)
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
    // nothing and the display stays inactive. Returns whether it started.
    bool start(std::string_view root_name, std::uint64_t expected_items);
    bool active() const { return thread_.joinable(); }

    // The item that runs now, and its end (which counts it as finished).
    void beginItem(std::string_view name);
    void endItem();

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
    char item_name_[1024] = {};
    std::size_t item_name_size_ = 0;
    bool item_running_ = false;

    // What is shown, guarded by the output lock.
    char frame_[frame_capacity] = {};
    std::size_t frame_size_ = 0;
    bool shown_ = false;

    std::thread thread_;
};

}  // namespace vyra_runner
