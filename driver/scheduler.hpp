#pragma once

// Runs checks in a pool of check servers: lists them through the first server, hands one check
// at a time to each idle server, and replaces a server whose check crashed it or ran out of
// time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/outcome.hpp"

namespace vyra_driver {

struct RunRecord {
    std::vector<std::string> names;      // every check the server listed, in registry order
    std::vector<CheckOutcome> outcomes;  // one per selected check, in the order selected
    std::string error;                   // why the driver could not finish, if it could not
};

// Picks the checks to run from the listed names: all of them, or the one that --index or
// --name selects. Sets `error` when the selection names no check.
std::vector<std::size_t> selectChecks(const Options& options, const std::vector<std::string>& names,
                                      std::string& error);

// Lists the checks, and unless `list_only`, runs the selected ones. `on_outcome` hears of each
// check as it finishes, with the number of checks listed.
RunRecord runChecks(const Options& options, bool list_only,
                    const std::function<void(const CheckOutcome&, std::size_t listed)>& on_outcome);

}  // namespace vyra_driver
