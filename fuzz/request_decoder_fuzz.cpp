// Feeds arbitrary bytes to the runner's request reader, in reads of every size the input's
// first byte picks, and checks what the reader promises: it stops at the first message it
// cannot take, never reads past a message, and reads a whole request exactly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/requests.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = data[0] % 16 + 1;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    vyra_protocol::MemorySource source(input, chunk);
    for (;;) {
        const std::size_t before = source.remaining();
        const vyra_protocol::RequestRead read = vyra_protocol::readRequest(source);
        const std::size_t taken = before - source.remaining();
        using vyra_protocol::ReadStatus;
        switch (read.status) {
            case ReadStatus::end_of_input:
                require(before == 0 && taken == 0);
                return 0;
            case ReadStatus::unsupported:
                require(taken == vyra_protocol::header_size);
                require(vyra_protocol::requestBodyLength(read.kind) < 0);
                return 0;
            case ReadStatus::protocol_failure:
                require(taken <= vyra_protocol::header_size + vyra_protocol::max_request_body);
                return 0;
            case ReadStatus::request: {
                const auto encoded = vyra_protocol::encodeRequest(read.request);
                require(taken == encoded.size);
                // What was read is exactly the canonical encoding of what was decoded.
                const auto consumed = input.subspan(input.size() - before, taken);
                for (std::size_t i = 0; i < taken; ++i)
                    require(consumed[i] == encoded.bytes[i]);
                break;
            }
        }
    }
}
