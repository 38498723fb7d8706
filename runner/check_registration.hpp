#pragma once

// Checks defined beside the code they check, without a table:
//
//     VYRA_CHECK("mylib.test.Parser: empty input is an error") {
//         VYRA_TRY(vyra_runner::expect(!parse("")));
//         return {};
//     }
//
// defines the body and registers it under its full name before `main` runs.
//
// A table of cases makes one check of each row, named "title/row name":
//
//     struct ParseCase { std::string_view name; std::string_view text; bool valid; };
//     constexpr ParseCase parse_cases[] = {{"empty", "", false}, {"one digit", "7", true}};
//
//     VYRA_CHECK_TABLE("mylib.test.Parser", parse_cases, c) {
//         VYRA_EXPECT(parse(c.text).has_value() == c.valid);
//         return {};
//     }
//
// registers "mylib.test.Parser/empty" and "mylib.test.Parser/one digit". The rows are an array
// (or any range with std::size and std::begin) at namespace scope whose elements have a
// `name` that converts to std::string_view; the body gets one row as a const reference.
//
// registeredChecks() gives every registered check in byte order of the full names, the rows
// of a table in the table's order under its title: the same order on every build, whatever
// the order of linking or of static initialisation.

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

#include "runner/check.hpp"

namespace vyra_runner {

// The static object VYRA_CHECK defines for each check. Registration links it into one list and
// allocates nothing, so it is safe in any order of static initialisation.
class CheckRegistration {
public:
    CheckRegistration(std::string_view name, CheckBody body) noexcept;
    CheckRegistration(const CheckRegistration&) = delete;
    CheckRegistration& operator=(const CheckRegistration&) = delete;

private:
    friend std::span<const Check> registeredChecks();
    Check check_;
    const CheckRegistration* next_;
};

// The static object VYRA_CHECK_TABLE defines for a table: its title, its number of rows, and
// functions that give a row's name and run the body on a row.
class TableRegistration {
public:
    using RowName = std::string_view (*)(std::size_t row);
    TableRegistration(std::string_view title, std::size_t rows, RowName row_name,
                      RowBody body) noexcept;
    TableRegistration(const TableRegistration&) = delete;
    TableRegistration& operator=(const TableRegistration&) = delete;

private:
    friend std::span<const Check> registeredChecks();
    std::string_view title_;
    std::size_t rows_;
    RowName row_name_;
    RowBody body_;
    const TableRegistration* next_;
};

// The registered checks, sorted by full name. Call it in `main` or later, not before.
std::span<const Check> registeredChecks();

}  // namespace vyra_runner

#define VYRA_CHECK_CONCAT_INNER_(a, b) a##b
#define VYRA_CHECK_CONCAT_(a, b) VYRA_CHECK_CONCAT_INNER_(a, b)
#define VYRA_CHECK_DEFINE_(full_name, body)                                            \
    static ::vyra_runner::Result body();                                               \
    [[maybe_unused]] static const ::vyra_runner::CheckRegistration VYRA_CHECK_CONCAT_( \
        body, _registration){full_name, body};                                         \
    static ::vyra_runner::Result body()

// Defines a check body (a function returning vyra_runner::Result) registered under
// `full_name`, "module.test.title"; the braces of the body follow.
#define VYRA_CHECK(full_name) \
    VYRA_CHECK_DEFINE_(full_name, VYRA_CHECK_CONCAT_(vyra_check_, __COUNTER__))

#define VYRA_CHECK_ROW_TYPE_(rows) std::remove_cvref_t<decltype(*std::begin(rows))>
#define VYRA_CHECK_TABLE_DEFINE_(full_name, rows, row, body)                           \
    static ::vyra_runner::Result body(const VYRA_CHECK_ROW_TYPE_(rows) & row);         \
    [[maybe_unused]] static const ::vyra_runner::TableRegistration VYRA_CHECK_CONCAT_( \
        body, _registration){                                                          \
        full_name, std::size(rows),                                                    \
        [](std::size_t vyra_row_) -> std::string_view {                                \
            return std::begin(rows)[static_cast<std::ptrdiff_t>(vyra_row_)].name;      \
        },                                                                             \
        [](std::size_t vyra_row_) -> ::vyra_runner::Result {                           \
            return body(std::begin(rows)[static_cast<std::ptrdiff_t>(vyra_row_)]);     \
        }};                                                                            \
    static ::vyra_runner::Result body(const VYRA_CHECK_ROW_TYPE_(rows) & row)

// Defines the body of a table of cases: one check per element of `rows`, registered as
// "`full_name`/`element.name`", with the element as `row`; the braces of the body follow.
#define VYRA_CHECK_TABLE(full_name, rows, row) \
    VYRA_CHECK_TABLE_DEFINE_(full_name, rows, row, VYRA_CHECK_CONCAT_(vyra_check_, __COUNTER__))
