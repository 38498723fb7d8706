#pragma once

// Runs checks in a pool of check servers: lists them through the first server, hands the
// checks to the servers (several at once to a server that marks each check's output), and
// replaces a server whose check crashed it or ran out of time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/outcome.hpp"

namespace vyra_driver {

struct RunRecord {
    std::vector<std::string> names;      // every check the server listed, in registry order
    std::vector<CheckReport> outcomes;   // one per selected check, in the order selected
    std::vector<ServerEnd> server_ends;  // servers that ended by themselves where no check ran
    std::string error;                   // why the driver could not finish, if it could not
};

// Picks the registry indices to run, in the order to run them, from the listed names; sets the
// error when the driver cannot go on.
using ChooseChecks = std::function<std::vector<std::size_t>(const std::vector<std::string>& names,
                                                            std::string& error)>;

// Lists the checks and runs the ones that `choose` picks. `on_outcome` hears of each check as it
// finishes, with the number of checks listed.
// `on_tick`, when given, hears of the run at least every 80 ms: checks done, checks selected
// and the names of the checks running now.
using Tick = std::function<void(std::size_t done, std::size_t total,
                                const std::vector<std::string>& running)>;
RunRecord runChecks(const Options& options, const ChooseChecks& choose,
                    const std::function<void(const CheckReport&, std::size_t listed)>& on_outcome,
                    const Tick& on_tick = {});

}  // namespace vyra_driver
