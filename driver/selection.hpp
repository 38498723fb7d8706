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
#include "runner/name_filter.hpp"

namespace vyra_driver {

// The name filter is the runner's (runner/name_filter.hpp).
using vyra_runner::escapedForFilter;
using vyra_runner::filterMatches;
using vyra_runner::globMatches;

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
