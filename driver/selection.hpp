#pragma once

// Which checks run, and in what order: exact selection by --index or --name, patterns of
// --filter, one shard of N, and a shuffle by seed. All of it pure, over the listed names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.hpp"

namespace vyra_driver {

// A glob over a whole name: '*' matches any run of characters (also none), '?' any one
// character (a UTF-8 code point), and '\' makes the character after it literal.
bool globMatches(std::string_view pattern, std::string_view name);

// A filter as GoogleTest's --gtest_filter takes it: patterns separated by ':'; from the first
// pattern that starts with '-' on, the patterns exclude. A name is selected when it matches a
// positive pattern (or there are none) and no negative one. '\' escapes ':', '-', '*', '?'
// and itself, so that any name can be written.
bool filterMatches(std::string_view filter, std::string_view name);

// `name` as a filter that selects exactly it: its special characters escaped.
std::string escapedForFilter(std::string_view name);

// The registry indices that --index, --name or --filter select (all without them), in registry
// order. Sets `error` when they select nothing.
std::vector<std::size_t> selectChecks(const Options& options, const std::vector<std::string>& names,
                                      std::string& error);

// The part of `selected` that shard `shard.index` of `shard.count` runs: every count-th check,
// starting at the index-th. The shards are disjoint and together hold every check once.
std::vector<std::size_t> shardOf(const std::vector<std::size_t>& selected, Shard shard);

// The shard that GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS give (nothing when neither is set).
// Sets `error` when they are set wrongly.
std::optional<Shard> shardFromEnvironment(const char* index, const char* total, std::string& error);

// `order` shuffled by a generator seeded with `seed`: the same seed gives the same order on
// every machine.
std::vector<std::size_t> shuffled(std::vector<std::size_t> order, std::uint64_t seed);

}  // namespace vyra_driver
