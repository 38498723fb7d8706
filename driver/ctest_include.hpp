#pragma once

// A CTest include file that adds one test per check, each running that check alone through
// the driver, so that `ctest -R` picks checks by name and `ctest -j` runs them in parallel.

#include <string>
#include <string_view>
#include <vector>

namespace vyra_driver {

// A CMake bracket argument ([==[...]==]) that holds `text` literally.
std::string cmakeBracket(std::string_view text);

// driver_path and server_argv are written into each test's command, the check picked by
// --name, with --timeout=timeout_seconds. Every test carries `label`, so that `ctest -L label`
// picks the checks apart from other tests whose names match the same pattern.
std::string ctestInclude(const std::vector<std::string>& names, const std::string& driver_path,
                         const std::vector<std::string>& server_argv, double timeout_seconds,
                         const std::string& label);

}  // namespace vyra_driver
