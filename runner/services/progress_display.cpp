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

std::size_t terminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

bool ProgressDisplay::start(std::string_view root_name, std::uint64_t expected_items) {
    if (active() || ::isatty(fd_) != 1) return false;
    {
        const std::lock_guard hold{state_mutex_};
        stopping_ = false;
        root_name_size_ = copyName(root_name, root_name_);
        expected_items_ = expected_items;
        finished_items_ = 0;
        item_running_ = false;
    }
    thread_ = std::thread{[this] { run(); }};
    return true;
}

void ProgressDisplay::beginItem(std::string_view name) {
    const std::lock_guard hold{state_mutex_};
    item_name_size_ = copyName(name, item_name_);
    item_running_ = true;
}

void ProgressDisplay::endItem() {
    const std::lock_guard hold{state_mutex_};
    item_running_ = false;
    ++finished_items_;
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
    const std::size_t columns = terminalColumns(fd_) - 1;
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
    frame.append(erase_display).append(utf8PrefixOfCodePoints(head.view(), columns));
    if (item_running_) {
        const std::string_view indent = "  ";
        const std::string_view name{item_name_, item_name_size_};
        frame.append("\n").append(indent);
        frame.append(
            utf8PrefixOfCodePoints(name, columns > indent.size() ? columns - indent.size() : 0));
        frame.append("\r\x1b[1A");
    } else {
        frame.append("\r");
    }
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
