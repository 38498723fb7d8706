// vyra_driver on a pseudo-terminal: the live display while a check runs, erased before the
// outcome line, only what did not pass, and the summary the last thing on screen; no display
// and every line on a dumb terminal.

#include <gtest/gtest.h>

#include <string>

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
    // Drawn while the check ran, by the runner's display: done/total, the elapsed time and the
    // running check, the cursor back on the first line.
    const std::size_t frame = run.bytes.find("\r\x1b[J[0/1] vyra_driver ");
    ASSERT_NE(frame, std::string::npos) << run.bytes;
    EXPECT_NE(run.bytes.find("s\r\n  fake.test.hangs\r\x1b[1A", frame), std::string::npos)
        << run.bytes;
    // While it is shown, the screen holds the display.
    const std::size_t shown = run.bytes.find("\r\x1b[1A", frame);
    EXPECT_TRUE(screenOf(run.bytes.substr(0, shown + 5)).ends_with("  fake.test.hangs\n"));
    // Erased before the outcome line; at the end only the lines and the summary are there.
    EXPECT_NE(run.bytes.find("\r\x1b[J7/10 fake.test.hangs...TIMEOUT"), std::string::npos)
        << run.bytes;
    EXPECT_TRUE(run.bytes.ends_with("1 tests timed out.\r\n")) << run.bytes;
    EXPECT_EQ(screenOf(run.bytes), final_screen);
}

// On a terminal, as terminal mode, a check that passed leaves no line; the others do, and what
// each check wrote stays.
TEST(DriverTerminal, ShowsOnlyWhatDidNotPass) {
    const std::vector<std::string> run_some = {VYRA_DRIVER, "-j2", "--timeout=1",
                                               "--filter=fake.test.passes:fake.test.fails:"
                                               "fake.test.logs two errors",
                                               FAKE_SERVER};
    const auto run = vyra_test::runOnTerminal(run_some, {"TERM=xterm"}, columns);
    ASSERT_TRUE(run.exited) << run.bytes;
    EXPECT_EQ(run.exit_code, 1);
    const std::string screen = screenOf(run.bytes);
    EXPECT_EQ(screen.find("...OK"), std::string::npos) << screen;
    EXPECT_NE(
        screen.find("2/10 fake.test.fails...FAIL (TestUnexpectedResult)\nexpected 1, found 2\n"),
        std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[fake] (err): first\n[fake] (err): second\n"), std::string::npos)
        << screen;
    EXPECT_TRUE(screen.ends_with("1 passed; 0 skipped; 2 failed.\n2 errors were logged.\n"))
        << screen;
}

// A dumb terminal gets what a file gets: every line, and not one escape sequence.
TEST(DriverTerminal, ADumbTerminalGetsNoEscapeSequences) {
    const auto run = vyra_test::runOnTerminal(slow_run, {"TERM=dumb"}, columns);
    ASSERT_TRUE(run.exited) << run.bytes;
    EXPECT_EQ(run.bytes.find('\x1b'), std::string::npos) << run.bytes;
    EXPECT_EQ(screenOf(run.bytes), final_screen);

    const auto passing =
        vyra_test::runOnTerminal({VYRA_DRIVER, "--index=0", FAKE_SERVER}, {"TERM=dumb"}, columns);
    EXPECT_EQ(screenOf(passing.bytes), "1/10 fake.test.passes...OK\nAll 1 tests passed.\n");
}

}  // namespace
