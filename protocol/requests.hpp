#pragma once

// Requests, from the driver to the runner: encoding for the driver, and the runner's exact,
// bounded reading of one request at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/byte_streams.hpp"
#include "protocol/wire.hpp"

namespace vyra_protocol {

// The body length every request kind must carry; the largest is the mark-output request's mark.
inline constexpr std::uint32_t max_request_body = output_mark_size;

using OutputMark = std::array<std::byte, output_mark_size>;
using SessionToken = std::array<std::byte, session_token_size>;

struct Request {
    RequestKind kind = RequestKind::exit;
    std::uint32_t index = 0;  // the registry index of a run request
    OutputMark mark{};        // the mark of a mark-output request
    SessionToken token{};     // the token of a session request
    friend constexpr bool operator==(const Request&, const Request&) = default;
};

enum class ReadStatus {
    request,           // a whole, well-formed request was read
    end_of_input,      // the input ended exactly between two messages
    unsupported,       // the header names a kind that is not a request kind; body not read
    protocol_failure,  // short header or body, wrong body length, or a read error
};

struct RequestRead {
    ReadStatus status = ReadStatus::protocol_failure;
    Request request{};
    std::uint32_t kind = 0;  // the kind from the header, when one was read
};

// Reads exactly one request's header and body from `source`, never a byte more.
RequestRead readRequest(ByteSource& source);

// The body length a request kind requires, or -1 when `kind` is not a request kind.
std::int64_t requestBodyLength(std::uint32_t kind);

struct EncodedRequest {
    std::array<std::byte, header_size + max_request_body> bytes{};
    std::size_t size = 0;
    std::span<const std::byte> view() const { return {bytes.data(), size}; }
};

EncodedRequest encodeRequest(Request request);

}  // namespace vyra_protocol
