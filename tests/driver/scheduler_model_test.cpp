// The scheduler against the reference model of tests/driver/scheduler_model.hpp: many random
// scenarios per run, each from a seed of its own. VYRA_SCHEDULER_SEED=N starts the seeds at N
// (a failure names the seed that repeats it); VYRA_SCHEDULER_SCENARIOS=N runs N of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "scheduler_model.hpp"

namespace {

class SeededChoices final : public scheduler_model::Choices {
public:
    explicit SeededChoices(std::uint64_t seed) : engine_(seed) {}
    std::uint32_t below(std::uint32_t bound) override {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : otherwise;
}

TEST(SchedulerModel, RandomScenariosEndAsTheModelSays) {
    const std::uint64_t first = fromEnvironment("VYRA_SCHEDULER_SEED", std::random_device()());
    const std::uint64_t scenarios = fromEnvironment("VYRA_SCHEDULER_SCENARIOS", 10'000);
    std::uint64_t failures = 0;
    for (std::uint64_t seed = first; seed < first + scenarios && failures < 3; ++seed) {
        SeededChoices choices(seed);
        const std::string wrong = scheduler_model::runScenario(choices);
        if (wrong.empty()) continue;
        ++failures;
        ADD_FAILURE() << "seed " << seed << " (VYRA_SCHEDULER_SEED=" << seed
                      << " VYRA_SCHEDULER_SCENARIOS=1 repeats it): " << wrong;
    }
}

}  // namespace
