/*
 * Puts outcomes that arrive in any order back into the chosen order: each is parked under its
 * place, and the unbroken run from the next place due is released.
 */
#include "driver/report_order.hpp"

namespace vyra_driver {

ReportInOrder::ReportInOrder(const std::vector<std::size_t>& order) {
    for (std::size_t k = 0; k < order.size(); ++k)
        place_.emplace(order[k], k);
}

std::vector<CheckReport> ReportInOrder::finished(const CheckReport& outcome) {
    const auto found = place_.find(outcome.index);
    // A check outside the order is reported as it comes.
    if (found == place_.end()) return {outcome};
    held_.insert_or_assign(found->second, outcome);
    std::vector<CheckReport> due;
    // With order {4, 7}, an outcome for 7 waits at place 1; once 4 arrives both leave and next_
    // becomes 2.
    for (auto next = held_.find(next_); next != held_.end(); next = held_.find(++next_)) {
        due.push_back(std::move(next->second));
        held_.erase(next);
    }
    return due;
}

std::vector<CheckReport> ReportInOrder::rest() {
    std::vector<CheckReport> due;
    for (auto& [place, outcome] : held_)
        due.push_back(std::move(outcome));
    held_.clear();
    return due;
}

}  // namespace vyra_driver
