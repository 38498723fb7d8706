/*
 * Hands out bytes held in memory from front to back, each read capped by the chunk.
 */
#include "protocol/byte_streams.hpp"

#include <algorithm>
#include <cstring>

namespace vyra_protocol {

std::ptrdiff_t MemorySource::readSome(std::span<std::byte> buffer) {
    const std::size_t n = std::min({buffer.size(), rest_.size(), chunk_});
    // An empty span may hold a null pointer, which memcpy must not get.
    if (n != 0) std::memcpy(buffer.data(), rest_.data(), n);
    rest_ = rest_.subspan(n);
    return static_cast<std::ptrdiff_t>(n);
}

}  // namespace vyra_protocol
