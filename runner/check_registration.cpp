/*
 * Collects the checks that static objects register and hands them out as one sorted array. Each
 * constructor pushes its object onto the front of a linked list; the first registeredChecks call
 * walks both lists, turns each table row into a check, sorts the lot and keeps the result. A check
 * registered after that first call does not appear.
 */
#include "runner/check_registration.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace vyra_runner {
namespace {

// The heads of the lists. Constant-initialised, so they are null before any registration runs.
constinit const CheckRegistration* g_first_registration = nullptr;
constinit const TableRegistration* g_first_table = nullptr;

}  // namespace

CheckRegistration::CheckRegistration(std::string_view name, CheckBody body) noexcept
    : check_{name, body}, next_(g_first_registration) {
    g_first_registration = this;
}

TableRegistration::TableRegistration(std::string_view title, std::size_t rows, RowName row_name,
                                     RowBody body) noexcept
    : title_(title), rows_(rows), row_name_(row_name), body_(body), next_(g_first_table) {
    g_first_table = this;
}

std::span<const Check> registeredChecks() {
    static const std::vector<Check> sorted = [] {
        // The full names of rows live as long as the process.
        static std::deque<std::string> row_names;
        struct Entry {
            std::string_view title;  // the full name, or the table's title for a row
            std::size_t row;
            Check check;
        };
        std::vector<Entry> entries;
        for (const CheckRegistration* r = g_first_registration; r != nullptr; r = r->next_)
            entries.push_back({r->check_.name, 0, r->check_});
        for (const TableRegistration* t = g_first_table; t != nullptr; t = t->next_) {
            for (std::size_t row = 0; row < t->rows_; ++row) {
                // Each Check holds a view of this string. Appending to a deque never moves its
                // elements, whereas a growing vector would move them and leave views of short
                // names dangling.
                const std::string& name = row_names.emplace_back(std::string(t->title_) + "/" +
                                                                 std::string(t->row_name_(row)));
                entries.push_back({t->title_, row, Check{name, nullptr, t->body_, row}});
            }
        }
        // Comparing the row number rather than the row's name keeps table order: rows named "z"
        // and "b" stay in that order, and row 10 follows row 2.
        std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
            return std::tie(a.title, a.row) < std::tie(b.title, b.row);
        });
        std::vector<Check> checks;
        checks.reserve(entries.size());
        for (const Entry& entry : entries)
            checks.push_back(entry.check);
        return checks;
    }();
    return sorted;
}

}  // namespace vyra_runner
