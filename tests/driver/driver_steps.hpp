#pragma once

// Steps shared by the tests that run vyra_driver as a process: running it, reading its lines
// and checking the JUnit report it writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subprocess.hpp"

namespace driver_steps {

// Runs vyra_driver with the arguments, killed after a minute.
vyra_test::ProcessResult runDriver(std::vector<std::string> args);

// The full names of the checks a run reported, in the order of their outcome lines
// ("i/N name...OK", FAIL, SKIP, CRASH, TIMEOUT, NOT RUN).
std::vector<std::string> namesRun(const std::string& err);

// The lines of a text, sorted: servers that run at once finish in either order.
std::vector<std::string> sortedLines(const std::string& text);

// A file name in a temporary folder of this test process's own, removed when it ends.
std::string tempPath(const std::string& name);

// What xmllint's XPath evaluation gives for `expression` over the file.
std::string xpath(const std::string& file, const std::string& expression);

// The JUnit report in the file with its start, machine and times masked, for a golden file.
std::string stableJunit(const std::string& file);

// Whether an XML parser reads the file without an error.
testing::AssertionResult isWellFormedXml(const std::string& file);

}  // namespace driver_steps
