// The codec in-process: exact bytes of the documented examples, exact and bounded reading of
// requests through short reads, and the driver's reply parser on whole, partial and bad input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_client.hpp"
#include "protocol/replies.hpp"
#include "protocol/requests.hpp"

namespace {

using namespace vyra_protocol;

// Returns a view, not a copy, so the string must outlive whatever reads the span. A temporary
// would bind to the const reference and leave the view dangling, which is why callers pass named
// strings.
std::span<const std::byte> bytesOf(const std::string& s) {
    return std::as_bytes(std::span(s));
}

// Copies by pointer and size, so zero bytes in a message survive into the string.
std::string textOf(std::span<const std::byte> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

TEST(RequestCodec, EncodesTheDocumentedRunRequest) {
    // Three little-endian words: kind 3, body length 4, index 2. The explicit 12 is needed because
    // the literal holds zero bytes; without it the string would end after the first byte.
    EXPECT_EQ(textOf(encodeRequest({RequestKind::run, 2}).view()),
              std::string("\x03\0\0\0\x04\0\0\0\x02\0\0\0", 12));
    EXPECT_EQ(textOf(encodeRequest({RequestKind::exit}).view()), doc_client::exitRequest());
    EXPECT_EQ(textOf(encodeRequest({RequestKind::list}).view()), doc_client::listRequest());
    EXPECT_EQ(textOf(encodeRequest({RequestKind::start_fuzzing}).view()),
              doc_client::startFuzzingRequest());
}

// Whatever the size of the reads the pipe gives, each request is read whole and nothing of the
// next one is touched.
TEST(RequestCodec, ReadsExactlyOneMessageAtATimeWhateverTheReadSize) {
    // Mixes requests that are a bare 8-byte header with run requests that add a 4-byte index.
    // 0x04030201 has four different bytes, so any swap in byte order shows, and 0xffffffff is the
    // largest index the field can hold.
    const std::vector<Request> requests = {{RequestKind::list},
                                           {RequestKind::run, 0x04030201u},
                                           {RequestKind::run, 0xffffffffu},
                                           {RequestKind::start_fuzzing},
                                           {RequestKind::exit}};
    std::string stream;
    for (const Request& r : requests)
        stream += textOf(encodeRequest(r).view());

    // From one byte per read up to the whole 48-byte stream at once, so that headers and bodies
    // get split at different offsets.
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        MemorySource source(bytesOf(stream), chunk);
        std::size_t left = stream.size();
        for (const Request& expected : requests) {
            const RequestRead read = readRequest(source);
            ASSERT_EQ(read.status, ReadStatus::request) << "chunk " << chunk;
            EXPECT_EQ(read.request, expected);
            // Goes 48, 40, 28, 16, 8, 0 over the five requests; reading ahead into the next
            // request would leave less in the source than this.
            left -= encodeRequest(expected).size;
            EXPECT_EQ(source.remaining(), left);
        }
        // Input that stops between two messages is an orderly end, unlike input that stops inside
        // one.
        EXPECT_EQ(readRequest(source).status, ReadStatus::end_of_input);
    }
}

struct BadRequest {
    std::string bytes;
    ReadStatus status;
    std::size_t left_unread;  // bytes the reader must not consume
};

TEST(RequestCodec, ClassifiesBadInputWithoutReadingPastTheHeader) {
    // No bytes at all is an end of input, but 1 or 7 bytes of a header are a failure. Kind 0x103
    // shares its low byte with run and must still be unsupported, so the whole word counts. Run
    // requests announcing 5 or 3 body bytes are refused on the length alone, with the body left in
    // the source. The last case announces 4 bytes and delivers 3, which are consumed before the
    // shortage shows, hence 0 left.
    const BadRequest cases[] = {
        {"", ReadStatus::end_of_input, 0},
        {std::string("\x01", 1), ReadStatus::protocol_failure, 0},
        {std::string("\x01\0\0\0\0\0\0", 7), ReadStatus::protocol_failure, 0},
        {doc_client::message(0x07, "body"), ReadStatus::unsupported, 4},
        {doc_client::message(0x06, "body"), ReadStatus::protocol_failure, 4},
        {doc_client::message(0x05, "body"), ReadStatus::protocol_failure, 4},
        {doc_client::message(0x05, std::string(17, 'm')), ReadStatus::protocol_failure, 17},
        {doc_client::message(0x00), ReadStatus::unsupported, 0},
        {doc_client::message(0x103), ReadStatus::unsupported, 0},
        {doc_client::message(0x01, "x"), ReadStatus::protocol_failure, 1},
        {doc_client::message(0x03, "12345"), ReadStatus::protocol_failure, 5},
        {doc_client::message(0x03, "123"), ReadStatus::protocol_failure, 3},
        {doc_client::runRequest(7).substr(0, 11), ReadStatus::protocol_failure, 0},
    };
    for (const BadRequest& c : cases) {
        MemorySource source(bytesOf(c.bytes));
        const RequestRead read = readRequest(source);
        EXPECT_EQ(read.status, c.status) << testing::PrintToString(c.bytes);
        EXPECT_EQ(source.remaining(), c.left_unread) << testing::PrintToString(c.bytes);
    }
    const std::string unknown_kind = doc_client::message(0x2a);  // outlives the source's view
    MemorySource unknown(bytesOf(unknown_kind));
    // The kind is handed back as received even when it is unsupported, so a caller can name it in
    // a message.
    EXPECT_EQ(readRequest(unknown).kind, 0x2au);
}

// Fails on the first read already, the point where an empty source would report an end of input
// instead.
class FailingSource final : public ByteSource {
public:
    std::ptrdiff_t readSome(std::span<std::byte>) override { return read_failed; }
};

// Keeps a failed read apart from an orderly end: with no byte read yet, the two differ only in
// what readSome returns.
TEST(RequestCodec, AReadErrorIsAProtocolFailure) {
    FailingSource source;
    EXPECT_EQ(readRequest(source).status, ReadStatus::protocol_failure);
}

TEST(ReplyCodec, EncodesTheDocumentedRunResultInEitherVersion) {
    MemorySink sink;
    ASSERT_TRUE(writeRunResult(sink, {2, false, false, false, 0}));
    // The body is 0x14 = 20 bytes: index, flags, an 8-byte error count and the length of the error
    // name, here 0.
    EXPECT_EQ(textOf(sink.data),
              std::string("\x83\0\0\0\x14\0\0\0\x02\0\0\0", 12) + std::string(16, '\0'));
    MemorySink v1;
    ASSERT_TRUE(writeRunResult(v1, {2, false, false, false, 0, ErrorName("ignored")}, 1));
    // Version 1 ends after the error count, so the body is 0x10 = 16 bytes and the name passed in
    // leaves no trace.
    EXPECT_EQ(textOf(v1.data),
              std::string("\x83\0\0\0\x10\0\0\0\x02\0\0\0", 12) + std::string(12, '\0'));
    MemorySink failed;
    ASSERT_TRUE(
        writeRunResult(failed, {2, true, false, false, 0, ErrorName("TestUnexpectedResult")}));
    // The length 0x28 = 40 is the 20 fixed bytes plus the 20 letters of the name; the name's own
    // length, 0x14, stands right before it.
    EXPECT_EQ(textOf(failed.data), std::string("\x83\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0", 16) +
                                       std::string(8, '\0') + std::string("\x14\0\0\0", 4) +
                                       "TestUnexpectedResult");

    MemorySink all;
    // Sets all three flags and gives the count eight different bytes, so a swapped flag or byte
    // changes the result. It is read back with doc_client rather than parseReply, since an error
    // shared by writer and parser would cancel out.
    ASSERT_TRUE(writeRunResult(all, {7, true, true, true, 0x0102030405060708u, ErrorName("E")}));
    const auto replies = doc_client::splitReplies(textOf(all.data));
    ASSERT_TRUE(replies && replies->size() == 1);
    const doc_client::Outcome expected{7, true, true, true, 0x0102030405060708u, "E"};
    EXPECT_EQ(doc_client::outcome((*replies)[0]), expected);
}

// A name longer than a reply carries is cut, and never inside a UTF-8 sequence.
TEST(ReplyCodec, ErrorNamesAreBoundedAndCutAtACharacter) {
    struct Case {
        std::string name;
        std::string kept;
    };
    // "π" takes two bytes in UTF-8. After limit - 1 letters only its first byte would fit, so the
    // whole character goes and the result is one byte short of the limit; after limit - 2 letters
    // it fits exactly and stays.
    const std::string limit(max_error_name, 'n');
    const Case cases[] = {
        {"", ""},
        {"TestExpectedApproxEqAbs", "TestExpectedApproxEqAbs"},
        {limit, limit},
        {limit + "x", limit},
        {std::string(max_error_name - 1, 'n') + "π", std::string(max_error_name - 1, 'n')},
        {std::string(max_error_name - 2, 'n') + "π", std::string(max_error_name - 2, 'n') + "π"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorName(c.name).view(), c.kept) << c.name.size();
        MemorySink sink;
        ASSERT_TRUE(writeRunResult(sink, {0, true, false, false, 0, ErrorName(c.name)}));
        // Sends the cut name through a reply as well, so that the writer and the parser are shown
        // to agree on the bound.
        const ParsedReply parsed = parseReply(sink.data);
        ASSERT_EQ(parsed.status, ParseStatus::reply);
        EXPECT_EQ(parsed.run.error.view(), c.kept);
    }
}

// One reply of each kind, back to back, as the driver's parser meets them.
std::string replyStream(const std::vector<std::string>& names) {
    MemorySink sink;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // cannot be used in a function that returns a string.
    EXPECT_TRUE(writeVersionReply(sink, "GCC 12.2.0"));
    EXPECT_TRUE(writeListReply(sink, names.size(), [&](std::size_t i) { return names[i]; }));
    EXPECT_TRUE(writeRunResult(sink, {1, true, false, true, 3, ErrorName("TestUnexpectedResult")}));
    return textOf(sink.data);
}

TEST(ReplyCodec, ParsesWhatTheRunnerWritesAndWaitsForPartialReplies) {
    // The names cover spaces, multi-byte characters and an empty name, which is a valid entry.
    const std::vector<std::string> names = {"vyra_kernel.test.CORDIC inverse sqrt",
                                            "vyra_poler.test.Z2ZGuard: g² = I, g ≢ I", ""};
    const std::string stream = replyStream(names);

    // Every proper prefix of the first reply asks for more.
    std::span<const std::byte> rest = bytesOf(stream);
    // The kinds must stand in the order in which replyStream writes them.
    for (ReplyKind kind : {ReplyKind::version, ReplyKind::list, ReplyKind::run_result}) {
        const ParsedReply whole = parseReply(rest);
        ASSERT_EQ(whole.status, ParseStatus::reply);
        EXPECT_EQ(whole.kind, kind);
        // Starts at n = 0, so an empty buffer also asks for more instead of counting as malformed.
        for (std::size_t n = 0; n < whole.consumed; ++n)
            ASSERT_EQ(parseReply(rest.first(n)).status, ParseStatus::need_more) << n;
        if (kind == ReplyKind::version) {
            EXPECT_EQ(whole.protocol_version, 2u);
            EXPECT_EQ(whole.toolchain, "GCC 12.2.0");
        } else if (kind == ReplyKind::list) {
            ASSERT_EQ(whole.list.size(), names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(whole.list[i], (ListEntry{names[i], ""}));
        } else {
            EXPECT_EQ(whole.run,
                      (RunResult{1, true, false, true, 3, ErrorName("TestUnexpectedResult")}));
        }
        // The parser is given everything that is left, so only its consumed count tells where the
        // next reply begins.
        rest = rest.subspan(whole.consumed);
    }
    EXPECT_TRUE(rest.empty());
}

TEST(ReplyCodec, RefusesMalformedReplies) {
    std::string count_too_large;
    doc_client::putU32(count_too_large, 1000);
    std::string trailing;
    doc_client::putU32(trailing, 0);
    trailing += "x";
    std::string cut_name;
    doc_client::putU32(cut_name, 1);
    doc_client::putU32(cut_name, 50);
    cut_name += "1234";
    std::string unknown_flag;
    doc_client::putU32(unknown_flag, 0);
    // Flags 1, 2 and 4 are defined; 8 is the next bit. The 12 zero bytes below bring the body to a
    // full 20, leaving the flag as the only thing wrong.
    doc_client::putU32(unknown_flag, 8);
    unknown_flag += std::string(12, '\0');
    // Run results of protocol 2 whose name does not fill the body, or that name no failure.
    auto runBody = [](std::uint32_t flags, std::uint32_t name_length, const std::string& name) {
        // The announced name length is independent of the name given, so that the two can
        // disagree.
        std::string body;
        doc_client::putU32(body, 0);
        doc_client::putU32(body, flags);
        body += std::string(8, '\0');
        doc_client::putU32(body, name_length);
        return body + name;
    };

    // Besides unknown kinds and short bodies, these are lengths that contradict each other. A name
    // length of 0xffffffff would wrap in 32 bits, 20 + 0xffffffff giving 19, and so slip past a
    // careless bounds check. The last entry announces 16777217 body bytes and must be refused from
    // its header alone.
    const std::string cases[] = {
        doc_client::message(0x84),
        doc_client::message(0x01),
        doc_client::message(0x81, "ab"),
        doc_client::message(0x82, count_too_large),
        doc_client::message(0x82, trailing),
        doc_client::message(0x82, cut_name + std::string(4, '\0')),
        doc_client::message(0x83, std::string(15, '\0')),
        doc_client::message(0x83, unknown_flag),
        doc_client::message(0x83, runBody(1, 5, "Test")),
        doc_client::message(0x83, runBody(1, 3, "Test")),
        doc_client::message(0x83, runBody(1, 0xffffffffu, "Test")),
        doc_client::message(0x83, runBody(0, 4, "Test")),
        doc_client::message(0x83, runBody(1, 256, std::string(256, 'n'))),
        std::string("\x82\0\0\0\x01\0\0\x01", 8),  // one byte over the limit; body never sent
    };
    // The status has to be malformed and not need_more, which would leave a driver waiting for
    // bytes that never come.
    for (const std::string& c : cases)
        EXPECT_EQ(parseReply(bytesOf(c)).status, ParseStatus::malformed)
            << testing::PrintToString(c);
}

// A driver reads an older server's run results as version 1 lays them out: 16 bytes exactly.
TEST(ReplyCodec, ReadsVersionOneRunResults) {
    MemorySink v1;
    ASSERT_TRUE(writeRunResult(v1, {4, true, false, false, 9, ErrorName("dropped")}, 1));
    const ParsedReply parsed = parseReply(v1.data, 1);
    ASSERT_EQ(parsed.status, ParseStatus::reply);
    // The expected result has an empty error name although the check failed: version 1 has no
    // field for it.
    EXPECT_EQ(parsed.run, (RunResult{4, true, false, false, 9}));
    EXPECT_EQ(parseReply(v1.data).status, ParseStatus::malformed);  // too short for version 2

    MemorySink v2;
    ASSERT_TRUE(writeRunResult(v2, {4, false, false, false, 9}));
    EXPECT_EQ(parseReply(v2.data, 1).status, ParseStatus::malformed);  // too long for version 1
}

TEST(ReplyCodec, AListTooLongForOneReplyIsRefusedBeforeAnythingIsWritten) {
    // Sixteen names of 1 MiB fill the 16777216-byte limit by themselves, so the count and the
    // length fields push the body over it. Fifteen leave room for both.
    const std::string big(1u << 20, 'n');
    MemorySink sink;
    EXPECT_FALSE(writeListReply(sink, 16, [&](std::size_t) { return std::string_view(big); }));
    // A header already sent could not be taken back, so the size has to be known before the first
    // write.
    EXPECT_TRUE(sink.data.empty());
    EXPECT_TRUE(writeListReply(sink, 15, [&](std::size_t) { return std::string_view(big); }));
}

}  // namespace
