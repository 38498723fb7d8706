/*
 * Turns requests into bytes for the driver and reads them back one at a time for the runner. Both
 * directions take the body length from requestBodyLength, so a new kind needs an entry there as
 * well as its copy step in readRequest and encodeRequest. Reading takes the header first and then
 * exactly the body its kind requires, which leaves the source at the start of the next message
 * after a successful read.
 */
#include "protocol/requests.hpp"

#include <algorithm>

namespace vyra_protocol {
namespace {

enum class Fill { complete, empty, partial, failed };

// Fills `buffer` completely unless the input ends or fails first.
Fill readExact(ByteSource& source, std::span<std::byte> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const std::ptrdiff_t got = source.readSome(buffer.subspan(filled));
        if (got == ByteSource::read_failed) return Fill::failed;
        // Zero bytes means the input ended. Only an end before the first byte counts as empty,
        // which lets readRequest tell a close between messages from a header cut short.
        if (got == 0) return filled == 0 ? Fill::empty : Fill::partial;
        filled += static_cast<std::size_t>(got);
    }
    return Fill::complete;
}

}  // namespace

std::int64_t requestBodyLength(std::uint32_t kind) {
    switch (static_cast<RequestKind>(kind)) {
        case RequestKind::exit:
        case RequestKind::list:
        case RequestKind::start_fuzzing:
            return 0;
        case RequestKind::run:
            return 4;
        case RequestKind::mark_output:
            return output_mark_size;
        case RequestKind::session:
            return session_token_size;
    }
    // The cast accepts numbers that match no enumerator, so an unknown kind from the wire ends up
    // here.
    return -1;
}

RequestRead readRequest(ByteSource& source) {
    std::array<std::byte, header_size> header_bytes{};
    switch (readExact(source, header_bytes)) {
        case Fill::complete:
            break;
        case Fill::empty:
            return {ReadStatus::end_of_input, {}, 0};
        case Fill::partial:
        case Fill::failed:
            return {ReadStatus::protocol_failure, {}, 0};
    }
    const Header header = loadHeader(header_bytes);
    const std::int64_t required = requestBodyLength(header.kind);
    if (required < 0) return {ReadStatus::unsupported, {}, header.kind};
    // Requiring the exact length also keeps header.body_length within max_request_body, which the
    // first() call below relies on.
    if (header.body_length != required) return {ReadStatus::protocol_failure, {}, header.kind};

    std::array<std::byte, max_request_body> body{};
    const auto body_view = std::span(body).first(header.body_length);
    // The header is already consumed, so even an input that ends before the first body byte is a
    // failure here.
    if (!body_view.empty() && readExact(source, body_view) != Fill::complete)
        return {ReadStatus::protocol_failure, {}, header.kind};

    Request request{static_cast<RequestKind>(header.kind), 0};
    if (request.kind == RequestKind::run) request.index = loadU32(body, 0);
    if (request.kind == RequestKind::mark_output)
        std::copy(body.begin(), body.end(), request.mark.begin());
    if (request.kind == RequestKind::session)
        std::copy(body.begin(), body.begin() + session_token_size, request.token.begin());
    return {ReadStatus::request, request, header.kind};
}

EncodedRequest encodeRequest(Request request) {
    EncodedRequest encoded;
    const auto kind = static_cast<std::uint32_t>(request.kind);
    const auto body_length = static_cast<std::uint32_t>(requestBodyLength(kind));
    storeHeader(encoded.bytes, {kind, body_length});
    if (request.kind == RequestKind::run) storeU32(encoded.bytes, header_size, request.index);
    if (request.kind == RequestKind::mark_output)
        std::copy(request.mark.begin(), request.mark.end(), encoded.bytes.begin() + header_size);
    if (request.kind == RequestKind::session)
        std::copy(request.token.begin(), request.token.end(), encoded.bytes.begin() + header_size);
    // A run request gives 8 + 4 = 12 bytes; view() shows only these, not the rest of the array.
    encoded.size = header_size + body_length;
    return encoded;
}

}  // namespace vyra_protocol
