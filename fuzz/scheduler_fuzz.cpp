// Drives the driver's scheduler through the reference model of tests/driver/scheduler_model.hpp
// with the fuzzer's bytes as every choice: jobs, protocol version, the checks' behaviour and
// times, slow starts, the order of ready servers and the splitting of their bytes. Any scenario
// that does not end as the model says aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/driver/scheduler_model.hpp"

namespace {

// The input's bytes, four at a time; zeros once they run out.
class ByteChoices final : public scheduler_model::Choices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t below(std::uint32_t bound) override {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && at_ < size_; ++i)
            value = value << 8 | data_[at_++];
        return value % bound;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteChoices choices(data, size);
    const std::string wrong = scheduler_model::runScenario(choices);
    if (!wrong.empty()) {
        (void)std::fputs(wrong.c_str(), stderr);
        std::abort();
    }
    return 0;
}
