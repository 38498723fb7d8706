#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vyra_protocol {

// Where request bytes come from: a pipe in the runner, a byte string in tests and the fuzzer.
class ByteSource {
public:
    static constexpr std::ptrdiff_t read_failed = -1;

    // Reads between 1 and buffer.size() bytes and returns how many; returns 0 only at the end
    // of the input and read_failed when the input cannot be read.
    virtual std::ptrdiff_t readSome(std::span<std::byte> buffer) = 0;

protected:
    ~ByteSource() = default;
};

// A source over bytes held in memory that hands out at most `chunk` bytes per read, so that
// callers meet the short reads a pipe gives.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes, std::size_t chunk = SIZE_MAX)
        : rest_(bytes), chunk_(chunk == 0 ? 1 : chunk) {}

    std::ptrdiff_t readSome(std::span<std::byte> buffer) override;

    std::size_t remaining() const { return rest_.size(); }

private:
    std::span<const std::byte> rest_;
    std::size_t chunk_;
};

// Where reply bytes go: a pipe in the runner, a byte string in tests.
class ByteSink {
public:
    // Writes all of `bytes`; false when they could not all be written.
    virtual bool write(std::span<const std::byte> bytes) = 0;

protected:
    ~ByteSink() = default;
};

class MemorySink final : public ByteSink {
public:
    bool write(std::span<const std::byte> bytes) override {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<std::byte> data;
};

}  // namespace vyra_protocol
