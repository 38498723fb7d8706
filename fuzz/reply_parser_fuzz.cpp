// Feeds arbitrary bytes to the driver's reply parser: it must never read outside the buffer,
// never claim more bytes than it holds, and give the same reply for the same bytes followed by
// anything else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/replies.hpp"

namespace {

// Run results are read as the server's announced version lays them out; both layouts are tried.
void parseAll(std::span<const std::byte> rest, std::uint32_t version) {
    while (!rest.empty()) {
        const vyra_protocol::ParsedReply parsed = vyra_protocol::parseReply(rest, version);
        if (parsed.status != vyra_protocol::ParseStatus::reply) return;
        if (parsed.consumed < vyra_protocol::header_size || parsed.consumed > rest.size())
            std::abort();
        const auto again = vyra_protocol::parseReply(rest.first(parsed.consumed), version);
        if (again.status != parsed.status || again.consumed != parsed.consumed ||
            again.list != parsed.list || again.run != parsed.run ||
            again.toolchain != parsed.toolchain)
            std::abort();
        rest = rest.subspan(parsed.consumed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span(data, size));
    for (std::uint32_t version = vyra_protocol::oldest_protocol_version;
         version <= vyra_protocol::protocol_version; ++version)
        parseAll(bytes, version);
    return 0;
}
