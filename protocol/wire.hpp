#pragma once

// The framing shared by requests and replies: little-endian integers and the 8-byte header.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vyra_protocol {

// The newest version a driver understands, and the oldest: version 1's run-result reply carries
// no error name. Version 3 announced the mark-output request and changed no body.
inline constexpr std::uint32_t protocol_version = 3;
inline constexpr std::uint32_t oldest_protocol_version = 1;
// The version the runner announces: every body is laid out as in version 2, so a client of
// version 2 is served. The mark-output request is an extension a client may try (an older
// runner refuses it as an unknown kind).
inline constexpr std::uint32_t served_protocol_version = 2;
inline constexpr std::size_t header_size = 8;
// The longest reply body a driver accepts (the list reply is the only long one).
inline constexpr std::uint32_t max_reply_body = 16u * 1024u * 1024u;

enum class RequestKind : std::uint32_t {
    exit = 0x01,
    list = 0x02,
    run = 0x03,
    start_fuzzing = 0x04,
    mark_output = 0x05,  // from version 3
    session = 0x06,      // an extension: frames every reply with the server's token
};

// The mark-output request's body: the bytes a server writes on standard error after each check.
inline constexpr std::size_t output_mark_size = 16;
// The session request's body: the token a server writes before every reply after it.
inline constexpr std::size_t session_token_size = 8;

enum class ReplyKind : std::uint32_t {
    version = 0x81,
    list = 0x82,
    run_result = 0x83,
    started = 0x84,  // in a session: a run request was read, its check starts now
};

struct Header {
    std::uint32_t kind = 0;
    std::uint32_t body_length = 0;
    friend constexpr bool operator==(Header, Header) = default;
};

constexpr std::uint32_t loadU32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

constexpr std::uint64_t loadU64(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint64_t>(loadU32(bytes, at)) |
           static_cast<std::uint64_t>(loadU32(bytes, at + 4)) << 32;
}

constexpr void storeU32(std::span<std::byte> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

constexpr void storeU64(std::span<std::byte> bytes, std::size_t at, std::uint64_t value) {
    storeU32(bytes, at, static_cast<std::uint32_t>(value));
    storeU32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

constexpr Header loadHeader(std::span<const std::byte> bytes) {
    return {loadU32(bytes, 0), loadU32(bytes, 4)};
}

constexpr void storeHeader(std::span<std::byte> bytes, Header header) {
    storeU32(bytes, 0, header.kind);
    storeU32(bytes, 4, header.body_length);
}

}  // namespace vyra_protocol
