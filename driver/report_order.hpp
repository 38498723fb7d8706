#pragma once

// The outcome lines in the order of the selection (the registry's, or the shuffled one)
// whatever order the checks run and finish in: longest-first starts checks in another order, and
// several servers finish them in any.

#include <cstddef>
#include <map>
#include <vector>

#include "driver/outcome.hpp"

namespace vyra_driver {

class ReportInOrder {
public:
    // `order`: the registry indices of one round, each once, in the order to report them.
    explicit ReportInOrder(const std::vector<std::size_t>& order);

    // The outcomes due now that `outcome` has finished, in order: none while an earlier check
    // is still running.
    std::vector<CheckReport> finished(const CheckReport& outcome);
    // Whatever is held back, in order: at the end of a round that stopped early.
    std::vector<CheckReport> rest();

private:
    std::map<std::size_t, std::size_t> place_;  // registry index -> place in the order
    std::map<std::size_t, CheckReport> held_;   // by place
    std::size_t next_ = 0;
};

}  // namespace vyra_driver
