#include "runner/server/server_loop.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "protocol/replies.hpp"
#include "protocol/requests.hpp"
#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_server {
namespace {

using namespace vyra_protocol;

class FdSource final : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::ptrdiff_t readSome(std::span<std::byte> buffer) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got >= 0) return got;
            if (errno != EINTR) return read_failed;
        }
    }

private:
    int fd_;
};

// Gathers one reply in a fixed buffer so that it leaves in a few large writes.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    bool write(std::span<const std::byte> bytes) override {
        // An empty span may carry a null pointer, which memcpy must not be given.
        if (bytes.empty()) return true;
        if (used_ + bytes.size() > buffer_.size() && !flush()) return false;
        if (bytes.size() > buffer_.size()) return writeAll(bytes);
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return true;
    }
    bool flush() {
        const bool ok = writeAll(std::span(buffer_).first(used_));
        used_ = 0;
        return ok;
    }

private:
    bool writeAll(std::span<const std::byte> bytes) const {
        return vyra_runner::writeAllToFd(
            fd_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }

    int fd_;
    std::array<std::byte, 4096> buffer_{};
    std::size_t used_ = 0;
};

// The hook is the runner's panic; should one ever return, the process still ends here.
[[noreturn]] void stop(ServerHooks& hooks, std::string_view message) {
    hooks.fatal(message);
    // cppcheck-suppress unreachableCode ; only while the hook keeps its promise not to return
    std::abort();
}

void replyOrStop(bool written, FdSink& sink, ServerHooks& hooks) {
    if (!written || !sink.flush()) stop(hooks, protocol_failure_message);
}

}  // namespace

int serve(int in_fd, int out_fd, ServerHooks& hooks) {
    FdSource source(in_fd);
    FdSink sink(out_fd);
    replyOrStop(writeVersionReply(sink, hooks.toolchainVersion(), hooks.protocolVersion()), sink,
                hooks);
    // Once the driver asks for it, every check's output on standard error ends with this mark,
    // so that a driver with several run requests queued can tell whose output is whose.
    OutputMark mark{};
    bool marking = false;
    // Once the driver opens a session, every reply starts with its token, and each run request
    // is answered first by a started notice, before the check runs: bytes that a check writes
    // on the reply descriptor, or a request it reads, show at once.
    SessionToken token{};
    bool session = false;
    const auto frame = [&] { return !session || sink.write(token); };

    for (;;) {
        RequestRead read = readRequest(source);
        // A stand-in for an older runner in the tests knows no mark-output request.
        if (read.status == ReadStatus::request &&
            ((read.request.kind == RequestKind::mark_output && !hooks.servesMarks()) ||
             (read.request.kind == RequestKind::session && !hooks.servesSessions())))
            read.status = ReadStatus::unsupported;
        switch (read.status) {
            case ReadStatus::end_of_input:
                return 0;
            case ReadStatus::protocol_failure:
                stop(hooks, protocol_failure_message);
            case ReadStatus::unsupported:
                hooks.writeError(vyra_runner::FixedText<64>()
                                     .append("unsupported message: ")
                                     .appendHex(read.kind)
                                     .append("\n"));
                return 1;
            case ReadStatus::request:
                break;
        }

        const Request& request = read.request;
        switch (request.kind) {
            case RequestKind::exit:
                return 0;
            case RequestKind::list:
                replyOrStop(
                    frame() && writeListReply(sink, hooks.checkCount(),
                                              [&](std::size_t i) { return hooks.checkName(i); }),
                    sink, hooks);
                break;
            case RequestKind::run: {
                const std::size_t count = hooks.checkCount();
                if (request.index >= count) {
                    stop(hooks, vyra_runner::FixedText<128>()
                                    .append("index out of bounds: index ")
                                    .appendDecimal(request.index)
                                    .append(", len ")
                                    .appendDecimal(count));
                }
                if (session) replyOrStop(frame() && writeStarted(sink, request.index), sink, hooks);
                // The token waits in the buffer: what the check writes comes before it.
                const bool written = frame() && hooks.run(request.index, sink);
                // The run result (a few hundred bytes) is still in the sink's buffer: the mark
                // goes out first, so that a driver holding the reply has the mark on its way.
                if (marking)
                    hooks.writeError({reinterpret_cast<const char*>(mark.data()), mark.size()});
                replyOrStop(written, sink, hooks);
                break;
            }
            case RequestKind::mark_output:
                mark = request.mark;
                marking = true;
                break;
            case RequestKind::session:
                token = request.token;
                session = true;
                break;
            case RequestKind::start_fuzzing:
                stop(hooks, fuzzing_unsupported_message);
        }
    }
}

}  // namespace vyra_server
