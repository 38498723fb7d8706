#include "runner/services/progress_display.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pseudo_terminal.hpp"
#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace {

using vyra_runner::ProgressDisplay;

constexpr std::string_view erase = "\r\x1b[J";
constexpr std::string_view first_check =
    "vyra_poler.test.Z2ZGuard: generator satisfies g² = I, g ≢ I";
constexpr std::string_view second_check =
    "vyra_poler.test.Z2ZGuard: classify odd path → 1 (nontrivial)";

TEST(ProgressDisplay, DrawsOnATerminalErasesForOtherOutputAndIsRemoved) {
    vyra_test::PseudoTerminal terminal;
    std::mutex output_lock;
    ProgressDisplay display{terminal.terminalFd(), output_lock};
    ASSERT_TRUE(display.start("Test", 36));

    display.beginItem(first_check);
    std::string shown = terminal.readUntil(first_check);
    EXPECT_NE(shown.find("[0/36] Test\n  "), std::string::npos) << shown;

    display.endItem();
    display.beginItem(second_check);
    shown = terminal.readUntil(second_check);
    EXPECT_NE(shown.find("[1/36] Test\n  "), std::string::npos) << shown;

    // Another writer: erase under the lock, write; the display comes back after its output.
    {
        const std::lock_guard hold{output_lock};
        display.eraseNow();
        vyra_runner::writeAllToFd(terminal.terminalFd(), "a line of output\n");
    }
    shown = terminal.readUntil("a line of output\n");
    EXPECT_TRUE(shown.ends_with(std::string{erase} + "a line of output\n")) << shown;
    shown = terminal.readUntil(second_check);
    EXPECT_NE(shown.find("[1/36] Test"), std::string::npos) << shown;

    display.stopAndRemove();
    EXPECT_FALSE(display.active());
    vyra_runner::writeAllToFd(terminal.terminalFd(), "All 36 tests passed.\n");
    shown = terminal.readUntil("All 36 tests passed.\n");
    // What follows the last draw: the display is erased before the next output.
    EXPECT_TRUE(shown.ends_with(std::string{erase} + "All 36 tests passed.\n")) << shown;
    EXPECT_EQ(shown.find(second_check), std::string::npos) << shown;
}

TEST(ProgressDisplay, DrawsOnlyWhileHoldingTheOutputLock) {
    vyra_test::PseudoTerminal terminal;
    std::mutex output_lock;
    ProgressDisplay display{terminal.terminalFd(), output_lock};
    {
        const std::lock_guard hold{output_lock};
        ASSERT_TRUE(display.start("Test", 3));
        // Past the first draw's time: a display that ignored the lock would show up here.
        std::this_thread::sleep_for(std::chrono::milliseconds{300});
        vyra_runner::writeAllToFd(terminal.terminalFd(), "held\n");
    }
    const std::string shown = terminal.readUntil("[0/3] Test");
    EXPECT_TRUE(shown.starts_with("held\n")) << shown;
}

TEST(ProgressDisplay, CutsLongNamesToTheTerminalWidthOnCodePointBoundaries) {
    vyra_test::PseudoTerminal terminal{24};
    std::mutex output_lock;
    ProgressDisplay display{terminal.terminalFd(), output_lock};
    ASSERT_TRUE(display.start("Test", 36));
    display.beginItem("vyra_kernel.test.PGL4: A − Aᵀ is antisymmetric, Π_Λ ≈ Π_Λ²");
    // 23 columns: two of indent and 21 code points of the name.
    const std::string shown = terminal.readUntil("\n  vyra_kernel.test.PGL4\r");
    EXPECT_NE(shown.find("[0/36] Test"), std::string::npos);
    // Counted in code points, not bytes; every multi-byte character arrives whole.
    display.beginItem("vyra_kernel.test.π₁ → π₁ → π₁");
    terminal.readUntil("\n  vyra_kernel.test.π₁ →\r");
}

// The driver's form: several running items, one a line, and the seconds since the start.
TEST(ProgressDisplay, ShowsEveryRunningItemAndTheElapsedTime) {
    vyra_test::PseudoTerminal terminal;
    std::mutex output_lock;
    ProgressDisplay display{terminal.terminalFd(), output_lock};
    ASSERT_TRUE(display.start("vyra_driver", 0, true));
    const std::vector<std::string> running = {std::string{first_check}, std::string{second_check}};
    display.showProgress(3, 7, running);
    const std::string shown = terminal.readUntil(std::string{second_check} + "\r\x1b[1A\x1b[1A");
    EXPECT_TRUE(
        std::regex_search(shown, std::regex(R"(\r\x1b\[J\[3/7\] vyra_driver [0-9]+\.[0-9]s\n  )" +
                                            std::string{first_check} + "\n  ")))
        << shown;
    // With nothing running, the head alone.
    display.showProgress(7, 7, {});
    EXPECT_TRUE(terminal.readUntil("[7/7] vyra_driver ").size() > 0);
    display.stopAndRemove();
}

TEST(ProgressDisplay, StaysOffWhenNotATerminal) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::mutex output_lock;
    {
        ProgressDisplay display{pipe_ends[1], output_lock};
        EXPECT_FALSE(display.start("Test", 36));
        EXPECT_FALSE(display.active());
        display.beginItem(first_check);
        display.endItem();
        display.stopAndRemove();
    }
    ::close(pipe_ends[1]);
    char byte;
    EXPECT_EQ(::read(pipe_ends[0], &byte, 1), 0);  // nothing was written
    ::close(pipe_ends[0]);
}

}  // namespace

// The display's timing, measured on a pseudo-terminal: first draw 200 ms after the start, then
// a redraw every 80 ms. The bounds leave room for a loaded machine, yet a display drawn ten
// times sooner or redrawn five times slower falls outside them.
TEST(ProgressDisplay, DrawsFirstAfter200MillisecondsAndThenEvery80) {
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    vyra_test::PseudoTerminal terminal;
    std::mutex output_lock;
    ProgressDisplay display{terminal.terminalFd(), output_lock};
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(display.start("Test", 36));
    display.beginItem("item 0");
    terminal.readUntil("item 0");
    const auto first_draw = Clock::now() - started;
    EXPECT_GE(first_draw, milliseconds{200});
    EXPECT_LT(first_draw, milliseconds{1000});

    // Each change shows at the next redraw; the time from one shown change to the next is one
    // period. The median stands for them, so that one late wake-up does not count.
    std::vector<Clock::duration> periods;
    Clock::time_point shown = Clock::now();
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "item " + std::to_string(i);
        display.beginItem(name);
        terminal.readUntil(name);
        const Clock::time_point now = Clock::now();
        periods.push_back(now - shown);
        shown = now;
    }
    std::ranges::sort(periods);
    const auto median = periods[periods.size() / 2];
    EXPECT_GE(median, milliseconds{40});
    EXPECT_LT(median, milliseconds{250});
    display.stopAndRemove();
}
