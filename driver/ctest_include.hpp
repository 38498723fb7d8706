#pragma once

// A CTest include file that adds one test per check, each running that check alone through
// the driver, so that `ctest -R` picks checks by name and `ctest -j` runs them in parallel.

#include <string>
#include <string_view>
#include <vector>

namespace vyra_driver {

// A CMake bracket argument ([==[...]==]) that holds `text` literally.
std::string cmakeBracket(std::string_view text);

// The exit status by which the driver tells CTest that the check was skipped.
inline constexpr int ctest_skip_exit_code = 77;

// CTest's time limit for a test that runs one check with the driver's --timeout of
// `check_timeout_seconds`: above the worst the driver can take to report a timeout itself (the
// server's start, which may take as long as a check and at least 10 s, the check, then the
// kill and the report), so that CTest never kills the driver before it says which check hung.
double ctestTimeoutSeconds(double check_timeout_seconds);

// driver_path and server_argv are written into each test's command, the check picked by
// --name, with --timeout=timeout_seconds and --skip-exit-code. Each test has CTest's TIMEOUT
// from ctestTimeoutSeconds and SKIP_RETURN_CODE, so that a skipped check shows as skipped.
// Every test carries `label`, so that `ctest -L label` picks the checks apart from other tests
// whose names match the same pattern.
std::string ctestInclude(const std::vector<std::string>& names, const std::string& driver_path,
                         const std::vector<std::string>& server_argv, double timeout_seconds,
                         const std::string& label);

}  // namespace vyra_driver
