/*
 * Builds requests and takes replies apart as plain strings. Both directions share one frame, a
 * kind and a body length as little-endian 32-bit words followed by the body. A captured output
 * stream goes through splitReplies first, and each resulting Reply then goes to the decoder for
 * its kind. The decoders read at fixed offsets and do not look at the kind, so the caller checks
 * that beforehand.
 */
#pragma once

// A client of the server-mode protocol written from docs/server-protocol.md alone, without the
// project's codec, so that the tests check the code against the page.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace doc_client {

// Shifts put the low byte first whatever the host's byte order: 0x04030201 becomes 01 02 03 04.
inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline std::uint32_t getU32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    // The cast to unsigned char matters where char is signed: a byte such as 0x83 would otherwise
    // extend to 0xffffff83 and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

inline std::uint64_t getU64(std::string_view in, std::size_t at) {
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return getU32(in, at) | static_cast<std::uint64_t>(getU32(in, at + 4)) << 32;
}

// Accepts any kind and body, so tests also use it to build replies and deliberately wrong
// messages.
inline std::string message(std::uint32_t kind, std::string_view body = {}) {
    std::string out;
    putU32(out, kind);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    return out;
}

inline std::string exitRequest() {
    return message(0x01);
}
inline std::string listRequest() {
    return message(0x02);
}
inline std::string runRequest(std::uint32_t index) {
    std::string body;
    putU32(body, index);
    return message(0x03, body);
}
inline std::string startFuzzingRequest() {
    return message(0x04);
}
inline std::string markOutputRequest(std::string_view mark) {
    return message(0x05, mark);
}

struct Reply {
    std::uint32_t kind = 0;
    std::string body;
};

// Splits a whole reply stream into messages; nullopt when it does not split evenly.
inline std::optional<std::vector<Reply>> splitReplies(std::string_view stream) {
    // An empty stream gives an empty vector, not nullopt.
    std::vector<Reply> replies;
    while (!stream.empty()) {
        if (stream.size() < 8) return std::nullopt;
        const std::uint32_t length = getU32(stream, 4);
        // Subtracting cannot underflow after the check above, whereas 8 + length could wrap in 32
        // bits.
        if (stream.size() - 8 < length) return std::nullopt;
        replies.push_back({getU32(stream, 0), std::string(stream.substr(8, length))});
        stream.remove_prefix(8 + length);
    }
    return replies;
}

struct Version {
    std::uint32_t protocol = 0;
    std::string toolchain;
};

inline Version version(const Reply& r) {
    return {getU32(r.body, 0), r.body.substr(4)};
}

struct Listed {
    std::string name;
    std::string expected_panic;
};

inline std::vector<Listed> list(const Reply& r) {
    std::vector<Listed> out;
    const std::uint32_t count = getU32(r.body, 0);
    // Each entry is two length-prefixed strings. For the name "ab" with no expected panic, the
    // offset moves from 4 to 10 and then to 14.
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        Listed entry;
        std::uint32_t n = getU32(r.body, at);
        entry.name = r.body.substr(at + 4, n);
        at += 4 + n;
        n = getU32(r.body, at);
        entry.expected_panic = r.body.substr(at + 4, n);
        at += 4 + n;
        out.push_back(entry);
    }
    return out;
}

struct Outcome {
    std::uint32_t index = 0;
    bool failed = false, skipped = false, leaked = false;
    std::uint64_t error_count = 0;
    std::string error{};  // protocol 2 only
    friend bool operator==(const Outcome&, const Outcome&) = default;
    // Read by GoogleTest when a comparison fails.
    friend void PrintTo(const Outcome& o, std::ostream* os) {
        *os << "{index " << o.index << (o.failed ? ", failed" : "")
            << (o.skipped ? ", skipped" : "") << (o.leaked ? ", leaked" : "") << ", "
            << o.error_count << " errors" << (o.error.empty() ? "" : ", " + o.error) << "}";
    }
};

// A run result of protocol 1 (16 bytes) or 2 (20 bytes and the error name).
inline Outcome outcome(const Reply& r) {
    const std::uint32_t flags = getU32(r.body, 4);
    // The flags combine, so 5 means failed and leaked.
    Outcome o{getU32(r.body, 0), (flags & 1) != 0,  (flags & 2) != 0,
              (flags & 4) != 0,  getU64(r.body, 8), {}};
    // The body size tells the versions apart; a 16-byte body leaves the error empty.
    if (r.body.size() >= 20) o.error = r.body.substr(20, getU32(r.body, 16));
    return o;
}

}  // namespace doc_client
