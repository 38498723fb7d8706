#include "driver/live_display.hpp"

#include "driver/formatted.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vyra_driver {
namespace {

constexpr std::string_view erase_from_cursor = "\r\x1b[J";
constexpr auto first_draw_delay = std::chrono::milliseconds{200};
constexpr auto refresh_period = std::chrono::milliseconds{80};

void writeStderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(STDERR_FILENO, text.data(), text.size());
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

// The first `count` characters (UTF-8 code points) of `text`.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0, seen = 0;
    while (at < text.size()) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
        ++at;
    }
    return std::string(text.substr(0, at));
}

}  // namespace

std::vector<std::string> liveDisplayLines(std::size_t done, std::size_t total,
                                          const std::vector<std::string>& running, double seconds,
                                          std::size_t columns) {
    const std::size_t width = columns > 1 ? columns - 1 : 1;
    const std::string head = formatted("[%zu/%zu] vyra_driver %.1fs", done, total, seconds);
    std::vector<std::string> lines = {firstCharacters(head, width)};
    for (const std::string& name : running)
        lines.push_back(firstCharacters("  " + name, width));
    return lines;
}

LiveDisplay::LiveDisplay() {
    const char* term = std::getenv("TERM");
    enabled_ = ::isatty(STDERR_FILENO) == 1 && term && *term && std::string_view(term) != "dumb";
}

void LiveDisplay::update(std::size_t done, std::size_t total,
                         const std::vector<std::string>& running) {
    const auto now = Clock::now();
    if (!enabled_ || now - start_ < first_draw_delay || now - last_draw_ < refresh_period) return;
    last_draw_ = now;
    winsize size{};
    const std::size_t columns =
        ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const auto lines = liveDisplayLines(
        done, total, running, std::chrono::duration<double>(now - start_).count(), columns);
    // Drawn from the display's first line, and the cursor taken back there.
    std::string frame(erase_from_cursor);
    for (std::size_t i = 0; i < lines.size(); ++i)
        frame += (i == 0 ? "" : "\n") + lines[i];
    for (std::size_t i = 1; i < lines.size(); ++i)
        frame += "\x1b[1A";
    frame += "\r";
    writeStderr(frame);
    shown_ = true;
}

void LiveDisplay::erase() {
    if (!shown_) return;
    writeStderr(erase_from_cursor);
    shown_ = false;
}

}  // namespace vyra_driver
