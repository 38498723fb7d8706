#include "runner/services/progress_display.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_runner {
namespace {

constexpr auto first_draw_delay = std::chrono::milliseconds{200};
constexpr auto refresh_period = std::chrono::milliseconds{80};

// Back to the start of the line, then clear to the end of the screen. The cursor rests at the
// display's first line between draws, so this removes all of it.
constexpr std::string_view erase_display = "\r\x1b[J";

std::size_t copyName(std::string_view name, std::span<char> storage) {
    const std::string_view kept = utf8Prefix(name, storage.size());
    std::memcpy(storage.data(), kept.data(), kept.size());
    return kept.size();
}

// Up to the first line feed, so that one name is one line.
std::size_t appendName(std::string_view name, std::span<char> storage) {
    return copyName(name.substr(0, name.find('\n')), storage);
}

winsize terminalSize(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
    if (size.ws_col == 0) size.ws_col = 80;
    if (size.ws_row == 0) size.ws_row = 24;
    return size;
}

}  // namespace

bool ProgressDisplay::start(std::string_view root_name, std::uint64_t expected_items,
                            bool show_elapsed) {
    if (active() || ::isatty(fd_) != 1) return false;
    {
        const std::lock_guard hold{state_mutex_};
        stopping_ = false;
        root_name_size_ = copyName(root_name, root_name_);
        expected_items_ = expected_items;
        finished_items_ = 0;
        running_size_ = 0;
        show_elapsed_ = show_elapsed;
        started_ = std::chrono::steady_clock::now();
    }
    thread_ = std::thread{[this] { run(); }};
    return true;
}

void ProgressDisplay::beginItem(std::string_view name) {
    const std::lock_guard hold{state_mutex_};
    running_size_ = appendName(name, std::span{running_}.first(sizeof running_ - 1));
    running_[running_size_++] = '\n';
}

void ProgressDisplay::endItem() {
    const std::lock_guard hold{state_mutex_};
    running_size_ = 0;
    ++finished_items_;
}

void ProgressDisplay::showProgress(std::uint64_t finished_items, std::uint64_t expected_items,
                                   std::span<const std::string> running) {
    const std::lock_guard hold{state_mutex_};
    finished_items_ = finished_items;
    expected_items_ = expected_items;
    running_size_ = 0;
    for (const std::string& name : running) {
        const std::size_t room = sizeof running_ - running_size_;
        if (room < 2) break;
        running_size_ += appendName(name, std::span{running_}.subspan(running_size_, room - 1));
        running_[running_size_++] = '\n';
    }
}

void ProgressDisplay::eraseNow() {
    if (!shown_) return;
    writeAllToFd(fd_, erase_display);
    shown_ = false;
}

void ProgressDisplay::stopAndRemove() {
    if (!active()) return;
    {
        const std::lock_guard hold{state_mutex_};
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    const std::lock_guard hold{output_lock_};
    eraseNow();
}

void ProgressDisplay::run() {
    auto next_draw = std::chrono::steady_clock::now() + first_draw_delay;
    std::unique_lock state{state_mutex_};
    while (!wake_.wait_until(state, next_draw, [this] { return stopping_; })) {
        state.unlock();
        draw();
        state.lock();
        next_draw = std::max(next_draw + refresh_period, std::chrono::steady_clock::now());
    }
}

std::string_view ProgressDisplay::composeFrame(std::span<char> storage) {
    // Lines are cut to the terminal's width so that none wraps and the cursor can go back up
    // exactly as many lines as were drawn.
    const winsize size = terminalSize(fd_);
    const std::size_t columns = size.ws_col - 1u;
    // Below the head as many running items as the screen holds, so that the cursor can go
    // back up to the head, and at most 100, so that the frame always fits its buffer whole.
    const std::size_t max_lines =
        std::min<std::size_t>(size.ws_row > 2 ? size.ws_row - 2u : 0, 100);
    TextBuffer frame{storage};
    const std::lock_guard hold{state_mutex_};

    // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
    char head_storage[256];
    TextBuffer head{head_storage};
    head.append("[")
        .appendDecimal(finished_items_)
        .append("/")
        .appendDecimal(expected_items_)
        .append("] ")
        .append({root_name_, root_name_size_});
    if (show_elapsed_) {
        // Tenths of a second.
        const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started_)
                                .count() /
                            100;
        head.append(" ")
            .appendDecimal(static_cast<std::uint64_t>(tenths / 10))
            .append(".")
            .appendDecimal(static_cast<std::uint64_t>(tenths % 10))
            .append("s");
    }
    frame.append(erase_display).append(utf8PrefixOfCodePoints(head.view(), columns));
    // Each running item on its own line below, then the cursor back to the first line.
    const std::string_view indent = "  ";
    std::string_view running{running_, running_size_};
    std::size_t lines = 0;
    while (!running.empty() && lines < max_lines) {
        const std::size_t end = running.find('\n');
        frame.append("\n").append(indent);
        frame.append(utf8PrefixOfCodePoints(running.substr(0, end),
                                            columns > indent.size() ? columns - indent.size() : 0));
        running.remove_prefix(end + 1);
        ++lines;
    }
    frame.append("\r");
    for (std::size_t i = 0; i < lines; ++i)
        frame.append("\x1b[1A");
    return frame.view();
}

void ProgressDisplay::draw() {
    char storage[frame_capacity];
    const std::lock_guard hold{output_lock_};
    const std::string_view frame = composeFrame(storage);
    // Redraw only what changed or was erased in between.
    if (shown_ && frame == std::string_view{frame_, frame_size_}) return;
    std::memcpy(frame_, frame.data(), frame.size());
    frame_size_ = frame.size();
    writeAllToFd(fd_, frame);
    shown_ = true;
}

}  // namespace vyra_runner
