/*
 * Turns the options and the listed names into registry indices, then thins out or reorders such a
 * list. The functions share no state and pass plain index vectors, so sharding and shuffling work
 * on whatever order they receive. Failures come back as an empty result with `error` set.
 */
#include "driver/selection.hpp"

#include <algorithm>
#include <random>

namespace vyra_driver {

std::vector<std::size_t> selectChecks(const Options& options, const std::vector<std::string>& names,
                                      std::string& error) {
    // An index wins over a name, and either leaves the filter unused.
    if (options.only_index) {
        if (*options.only_index >= names.size()) {
            error = "there is no check with index " + std::to_string(*options.only_index) +
                    " (the server has " + std::to_string(names.size()) + ")";
            return {};
        }
        return {*options.only_index};
    }
    if (options.only_name) {
        const auto found = std::find(names.begin(), names.end(), *options.only_name);
        if (found == names.end()) {
            error = "there is no check named \"" + *options.only_name + "\"";
            return {};
        }
        return {static_cast<std::size_t>(found - names.begin())};
    }
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!options.filter || filterMatches(*options.filter, names[i])) selected.push_back(i);
    // Without a filter, an empty `names` gives an empty result and no error.
    if (selected.empty() && options.filter)
        error = "no check matches the filter \"" + *options.filter + "\"";
    return selected;
}

std::vector<std::size_t> shardOf(const std::vector<std::size_t>& selected, Shard shard) {
    std::vector<std::size_t> part;
    // Deals out positions, not registry indices: of 7 selected, index 1 of count 3 takes positions
    // 1 and 4. A count of 0 would never advance k.
    for (std::size_t k = shard.index; k < selected.size(); k += shard.count)
        part.push_back(selected[k]);
    return part;
}

std::optional<Shard> shardFromEnvironment(const char* index, const char* total,
                                          std::string& error) {
    if (!index && !total) return std::nullopt;
    const auto shard =
        index && total ? parseShard(std::string(index) + "/" + std::string(total)) : std::nullopt;
    // One variable without the other also ends here.
    if (!shard)
        error =
            "GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS must both be set, with 0 <= "
            "GTEST_SHARD_INDEX < GTEST_TOTAL_SHARDS";
    return shard;
}

std::vector<std::size_t> shuffled(std::vector<std::size_t> order, std::uint64_t seed) {
    // Fisher-Yates with the generator's raw output: std::shuffle and the distributions may
    // differ between standard libraries, mt19937_64's sequence may not.
    std::mt19937_64 generator(seed);
    // One draw per step, from the back; changing either changes what a seed gives.
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[generator() % i]);
    return order;
}

}  // namespace vyra_driver
