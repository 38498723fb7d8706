// Feeds arbitrary bytes to the driver's reply parser: it must never read outside the buffer,
// never claim more bytes than it holds, and give the same reply for the same bytes followed by
// anything else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/replies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rest = std::as_bytes(std::span(data, size));
    while (!rest.empty()) {
        const vyra_protocol::ParsedReply parsed = vyra_protocol::parseReply(rest);
        if (parsed.status != vyra_protocol::ParseStatus::reply) return 0;
        if (parsed.consumed < vyra_protocol::header_size || parsed.consumed > rest.size())
            std::abort();
        const auto again = vyra_protocol::parseReply(rest.first(parsed.consumed));
        if (again.status != parsed.status || again.consumed != parsed.consumed ||
            again.list != parsed.list || again.run != parsed.run ||
            again.toolchain != parsed.toolchain)
            std::abort();
        rest = rest.subspan(parsed.consumed);
    }
    return 0;
}
