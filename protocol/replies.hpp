#pragma once

// Replies, from the runner to the driver: the runner's encoding, and the driver's parsing of
// replies out of the bytes it has buffered so far.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/byte_streams.hpp"
#include "protocol/wire.hpp"

namespace vyra_protocol {

// The run-result body: 16 bytes in version 1; from version 2 a u32 length and the error name.
inline constexpr std::uint32_t run_result_body_v1 = 16;
inline constexpr std::uint32_t run_result_body_v2 = 20;
// The longest error name a reply carries; a longer one is cut at a UTF-8 boundary.
inline constexpr std::size_t max_error_name = 255;

// Run-result flag bits.
inline constexpr std::uint32_t flag_failed = 1u << 0;
inline constexpr std::uint32_t flag_skipped = 1u << 1;
inline constexpr std::uint32_t flag_leaked = 1u << 2;

// The name of a failed check's error result, held in place so that the runner writes its
// reply without allocating.
class ErrorName {
public:
    constexpr ErrorName() = default;
    constexpr explicit ErrorName(std::string_view name) {
        std::size_t size = std::min(name.size(), max_error_name);
        // Never end inside a UTF-8 sequence: back off over continuation bytes.
        if (size < name.size())
            while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
                --size;
        for (std::size_t i = 0; i < size; ++i)
            bytes_[i] = name[i];
        size_ = size;
    }
    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    constexpr bool empty() const { return size_ == 0; }
    friend constexpr bool operator==(const ErrorName&, const ErrorName&) = default;

private:
    std::array<char, max_error_name> bytes_{};
    std::size_t size_ = 0;
};

struct RunResult {
    std::uint32_t index = 0;
    bool failed = false;
    bool skipped = false;
    bool leaked = false;
    std::uint64_t error_count = 0;
    ErrorName error{};  // empty unless failed; version 1 does not carry it
    friend constexpr bool operator==(const RunResult&, const RunResult&) = default;
};

struct ListEntry {
    std::string name;
    std::string expected_panic;
    friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// In a session: the check at `index` starts now (written before it runs).
bool writeStarted(ByteSink& sink, std::uint32_t index);

bool writeVersionReply(ByteSink& sink, std::string_view toolchain,
                       std::uint32_t version = served_protocol_version);
// Writes the run result as `version` lays it out (version 1 leaves the error name out).
bool writeRunResult(ByteSink& sink, const RunResult& result,
                    std::uint32_t version = protocol_version);

// Writes the list reply for `count` checks whose full names `name_at(i)` gives. False when the
// sink fails or the body would be longer than a reply may be.
template <class NameAt>
bool writeListReply(ByteSink& sink, std::size_t count, const NameAt& name_at) {
    // Each entry: name length, name, expected-panic length (the message itself is empty).
    std::uint64_t body_length = 4;
    for (std::size_t i = 0; i < count && body_length <= max_reply_body; ++i)
        body_length += 8 + static_cast<std::uint64_t>(std::string_view(name_at(i)).size());
    if (count > std::numeric_limits<std::uint32_t>::max() || body_length > max_reply_body)
        return false;

    std::array<std::byte, header_size + 4> head{};
    storeHeader(head, {static_cast<std::uint32_t>(ReplyKind::list),
                       static_cast<std::uint32_t>(body_length)});
    storeU32(head, header_size, static_cast<std::uint32_t>(count));
    if (!sink.write(head)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& held = name_at(i);  // keeps a returned string alive for the writes
        const std::string_view name = held;
        std::array<std::byte, 4> length{};
        storeU32(length, 0, static_cast<std::uint32_t>(name.size()));
        if (!sink.write(length) || !sink.write(std::as_bytes(std::span(name)))) return false;
        storeU32(length, 0, 0);
        if (!sink.write(length)) return false;
    }
    return true;
}

enum class ParseStatus {
    need_more,  // the buffered bytes hold no whole reply yet
    reply,      // one reply was parsed; `consumed` bytes of the buffer belong to it
    malformed,  // the bytes cannot be a reply: unknown kind, bad length or bad body
};

struct ParsedReply {
    ParseStatus status = ParseStatus::need_more;
    std::size_t consumed = 0;
    ReplyKind kind = ReplyKind::version;
    std::uint32_t protocol_version = 0;  // version reply
    std::string toolchain;               // version reply
    std::vector<ListEntry> list;         // list reply
    RunResult run;                       // run-result reply
    std::uint32_t started = 0;           // started notice: the check's index
};

// Parses the first reply out of `buffered`, or says that more bytes are needed. A run result
// is read as protocol `version` lays it out (the one the server's version reply announced).
ParsedReply parseReply(std::span<const std::byte> buffered,
                       std::uint32_t version = protocol_version);

}  // namespace vyra_protocol
