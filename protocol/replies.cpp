/*
 * Writes replies to a sink and parses them back from buffered bytes; each is a header giving kind
 * and body length, then the body. The run result has two layouts, so writer and parser must be
 * given the same version. parseReply takes one reply from the front of the buffer and sets
 * consumed, by which the caller advances before parsing the next.
 */
#include "protocol/replies.hpp"

namespace vyra_protocol {
namespace {

std::string loadString(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads the list body; false when its entries do not fill it exactly.
bool parseList(std::span<const std::byte> body, std::vector<ListEntry>& entries) {
    if (body.size() < 4) return false;
    const std::uint32_t count = loadU32(body, 0);
    // Every entry takes at least 8 bytes, which bounds the count before anything is reserved.
    if (count > (body.size() - 4) / 8) return false;
    entries.reserve(count);
    std::size_t at = 4;
    // Takes a 4-byte length and then that many bytes. Since at never passes body.size(), the
    // subtractions cannot wrap, and a huge length is refused instead of overflowing a sum.
    auto takeString = [&](std::string& out) {
        if (body.size() - at < 4) return false;
        const std::uint32_t length = loadU32(body, at);
        at += 4;
        if (body.size() - at < length) return false;
        out = loadString(body.subspan(at, length));
        at += length;
        return true;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        ListEntry entry;
        if (!takeString(entry.name) || !takeString(entry.expected_panic)) return false;
        entries.push_back(std::move(entry));
    }
    // Bytes left over after the last entry make the list malformed too.
    return at == body.size();
}

}  // namespace

bool writeStarted(ByteSink& sink, std::uint32_t index) {
    std::array<std::byte, header_size + 4> bytes{};
    storeHeader(bytes, {static_cast<std::uint32_t>(ReplyKind::started), 4});
    storeU32(bytes, header_size, index);
    return sink.write(bytes);
}

bool writeVersionReply(ByteSink& sink, std::string_view toolchain, std::uint32_t version) {
    // Checked before anything is written, so an oversized text leaves the sink untouched and the
    // cast below cannot truncate. The 4 is the version number ahead of the text.
    if (toolchain.size() > max_reply_body - 4) return false;
    std::array<std::byte, header_size + 4> head{};
    storeHeader(head, {static_cast<std::uint32_t>(ReplyKind::version),
                       static_cast<std::uint32_t>(4 + toolchain.size())});
    storeU32(head, header_size, version);
    return sink.write(head) && sink.write(std::as_bytes(std::span(toolchain)));
}

bool writeRunResult(ByteSink& sink, const RunResult& result, std::uint32_t version) {
    // Version 1 has no room for a name, so it is dropped there and adds nothing to the body
    // length.
    const std::string_view name = version >= 2 ? result.error.view() : std::string_view();
    const std::uint32_t fixed = version >= 2 ? run_result_body_v2 : run_result_body_v1;
    // Sized for the version 2 layout; only the first header_size + fixed bytes are sent.
    std::array<std::byte, header_size + run_result_body_v2> bytes{};
    storeHeader(bytes, {static_cast<std::uint32_t>(ReplyKind::run_result),
                        fixed + static_cast<std::uint32_t>(name.size())});
    const std::uint32_t flags = (result.failed ? flag_failed : 0) |
                                (result.skipped ? flag_skipped : 0) |
                                (result.leaked ? flag_leaked : 0);
    storeU32(bytes, header_size, result.index);
    storeU32(bytes, header_size + 4, flags);
    storeU64(bytes, header_size + 8, result.error_count);
    if (version >= 2) storeU32(bytes, header_size + 16, static_cast<std::uint32_t>(name.size()));
    return sink.write(std::span(bytes).first(header_size + fixed)) &&
           sink.write(std::as_bytes(std::span(name)));
}

ParsedReply parseReply(std::span<const std::byte> buffered, std::uint32_t version) {
    const std::uint32_t run_fixed = version >= 2 ? run_result_body_v2 : run_result_body_v1;
    const std::uint32_t run_longest =
        run_fixed + (version >= 2 ? static_cast<std::uint32_t>(max_error_name) : 0);
    ParsedReply parsed;
    if (buffered.size() < header_size) return parsed;
    const Header header = loadHeader(buffered);
    // From here on each early return reports a malformed reply unless it sets another status
    // first.
    parsed.status = ParseStatus::malformed;
    if (header.body_length > max_reply_body) return parsed;
    // Lengths are judged from the header alone, so a bad one is refused at once instead of waiting
    // for a body that may never come.
    switch (static_cast<ReplyKind>(header.kind)) {
        case ReplyKind::version:
        case ReplyKind::list:
            if (header.body_length < 4) return parsed;
            break;
        case ReplyKind::run_result:
            if (header.body_length < run_fixed || header.body_length > run_longest) return parsed;
            break;
        case ReplyKind::started:
            if (header.body_length != 4) return parsed;
            break;
        default:
            return parsed;
    }
    if (buffered.size() - header_size < header.body_length) {
        parsed.status = ParseStatus::need_more;
        return parsed;
    }

    const auto body = buffered.subspan(header_size, header.body_length);
    parsed.kind = static_cast<ReplyKind>(header.kind);
    switch (parsed.kind) {
        case ReplyKind::version:
            parsed.protocol_version = loadU32(body, 0);
            parsed.toolchain = loadString(body.subspan(4));
            break;
        case ReplyKind::list:
            if (!parseList(body, parsed.list)) {
                // Drops the entries read before the bad one, so no partial list gets out.
                parsed.list.clear();
                return parsed;
            }
            break;
        case ReplyKind::run_result: {
            const std::uint32_t flags = loadU32(body, 4);
            // A flag bit this parser does not know refuses the reply rather than being ignored.
            if ((flags & ~(flag_failed | flag_skipped | flag_leaked)) != 0) return parsed;
            parsed.run = {
                loadU32(body, 0),           (flags & flag_failed) != 0, (flags & flag_skipped) != 0,
                (flags & flag_leaked) != 0, loadU64(body, 8),           ErrorName()};
            if (version >= 2) {
                // The name fills the rest of the body exactly, and only a failure has one.
                const std::string_view name(reinterpret_cast<const char*>(body.data()) + 20,
                                            body.size() - 20);
                // A 25-byte body leaves 25 - 20 = 5 bytes of name, so the length stored at offset
                // 16 must be 5.
                if (loadU32(body, 16) != name.size()) return parsed;
                if (!parsed.run.failed && !name.empty()) return parsed;
                parsed.run.error = ErrorName(name);
            }
            break;
        }
        case ReplyKind::started:
            parsed.started = loadU32(body, 0);
            break;
    }
    // Set only after the body has passed its checks. A malformed result may already have run
    // filled in, so callers must look at the status before the fields.
    parsed.status = ParseStatus::reply;
    parsed.consumed = header_size + header.body_length;
    return parsed;
}

}  // namespace vyra_protocol
