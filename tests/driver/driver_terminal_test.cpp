// vyra_driver on a pseudo-terminal: the live display while a check runs, erased before the
// outcome line, and the summary the last thing on screen; no display on a dumb terminal.

#include <gtest/gtest.h>

#include <string>

#include "driver/live_display.hpp"
#include "pseudo_terminal.hpp"
#include "terminal_screen.hpp"

namespace {

constexpr unsigned short columns = 100;

// One check that runs for a second (until its time limit) shows the display for that long.
const std::vector<std::string> slow_run = {VYRA_DRIVER, "--timeout=1", "--index=6", FAKE_SERVER};
const std::string final_screen =
    "7/10 fake.test.hangs...TIMEOUT\n0 passed; 0 skipped; 1 failed.\n1 tests timed out.\n";

std::string screenOf(const std::string& bytes) {
    vyra_test::TerminalScreen screen{columns};
    screen.feed(bytes);
    EXPECT_TRUE(screen.unknownSequences().empty()) << screen.unknownSequences().front();
    return screen.text();
}

TEST(DriverTerminal, ShowsTheLiveDisplayAndEndsWithTheSummaryAlone) {
    const auto run = vyra_test::runOnTerminal(slow_run, {"TERM=xterm"}, columns);
    ASSERT_TRUE(run.exited) << run.bytes;
    EXPECT_EQ(run.exit_code, 1);
    // Drawn while the check ran: done/total, the elapsed time and the running check.
    const std::size_t frame = run.bytes.find("\r\x1b[J[0/1] vyra_driver ");
    ASSERT_NE(frame, std::string::npos) << run.bytes;
    EXPECT_NE(run.bytes.find("s\r\n  fake.test.hangs\x1b[1A\r", frame), std::string::npos)
        << run.bytes;
    // While it is shown, the screen holds the display.
    const std::size_t shown = run.bytes.find("\x1b[1A\r", frame);
    EXPECT_TRUE(screenOf(run.bytes.substr(0, shown + 5)).ends_with("  fake.test.hangs\n"));
    // Erased before the outcome line; at the end only the lines and the summary are there.
    EXPECT_NE(run.bytes.find("\r\x1b[J7/10 fake.test.hangs...TIMEOUT"), std::string::npos)
        << run.bytes;
    EXPECT_TRUE(run.bytes.ends_with("1 tests timed out.\r\n")) << run.bytes;
    EXPECT_EQ(screenOf(run.bytes), final_screen);
}

TEST(DriverTerminal, ADumbTerminalGetsNoEscapeSequences) {
    const auto run = vyra_test::runOnTerminal(slow_run, {"TERM=dumb"}, columns);
    ASSERT_TRUE(run.exited) << run.bytes;
    EXPECT_EQ(run.bytes.find('\x1b'), std::string::npos) << run.bytes;
    EXPECT_EQ(screenOf(run.bytes), final_screen);
}

TEST(DriverTerminal, DisplayLinesAreCutToTheWidthByCharacters) {
    const auto lines =
        vyra_driver::liveDisplayLines(3, 36, {"m.test.Π_Λ projector", "m.test.b"}, 1.25, 12);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[3/36] vyra");
    EXPECT_EQ(lines[1], "  m.test.Π_");
    EXPECT_EQ(lines[2], "  m.test.b");
    EXPECT_EQ(vyra_driver::liveDisplayLines(0, 1, {}, 0.04, 80),
              std::vector<std::string>{"[0/1] vyra_driver 0.0s"});
}

}  // namespace
