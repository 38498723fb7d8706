#include "runner/server_mode.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "protocol/toolchain.hpp"
#include "runner/output.hpp"
#include "runner/panic.hpp"
#include "runner/reporters/server_reply_reporter.hpp"
#include "runner/run_check.hpp"
#include "runner/server/server_loop.hpp"
#include "runner/services/logging.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_runner {
namespace {

// The protocol's streams and the runner's own standard error, on descriptors of the runner's
// own above 2 (close-on-exec), so that nothing a check does to descriptors 0, 1 and 2 (write,
// read, close, redirect) reaches the requests, the replies or the marks. Before each check the
// standard descriptors are set again: 0 reads /dev/null, 1 and 2 go where the runner's standard
// error went, so what a check prints on standard output is its output, in order with the rest.
class PrivateStreams {
public:
    PrivateStreams()
        : requests_(moveUp(STDIN_FILENO)),
          replies_(moveUp(STDOUT_FILENO)),
          errors_(moveUp(STDERR_FILENO)),
          null_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        if (null_ >= 0 && null_ <= STDERR_FILENO) null_ = moveUp(null_);
        if (requests_ < 0 || replies_ < 0) panic(vyra_server::protocol_failure_message);
        // Unbuffered, so that printf's output lands where the check wrote it, between its
        // lines on standard error, and never in the next check's output.
        (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
        resetStandardDescriptors();
    }
    PrivateStreams(const PrivateStreams&) = delete;
    PrivateStreams& operator=(const PrivateStreams&) = delete;

    int requests() const { return requests_; }
    int replies() const { return replies_; }
    int errors() const { return errors_; }

    void resetStandardDescriptors() const {
        if (null_ >= 0) ::dup2(null_, STDIN_FILENO);
        if (errors_ >= 0) {
            ::dup2(errors_, STDOUT_FILENO);
            ::dup2(errors_, STDERR_FILENO);
        }
    }

private:
    static int moveUp(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); }

    int requests_;
    int replies_;
    int errors_;
    int null_;
};

class RegistryHooks final : public vyra_server::ServerHooks {
public:
    RegistryHooks(std::span<const Check> registry, const PrivateStreams& streams)
        : registry_(registry), streams_(streams), server_(::getpid()) {}

    std::size_t checkCount() override { return registry_.size(); }
    std::string_view checkName(std::size_t index) override { return registry_[index].name; }
    std::string_view toolchainVersion() override { return vyra_protocol::toolchainVersion(); }
    void writeError(std::string_view text) override {
        // Like every write to standard error, a failure is ignored.
        (void)writeAllToFd(streams_.errors(), text);
    }
    [[noreturn]] void fatal(std::string_view message) override { panic(message); }

    // Runs the check as terminal mode does but with none of its lines: the driver reports the
    // outcome. The error count is per check here, so it starts from 0.
    bool run(std::size_t index, vyra_protocol::ByteSink& replies) override {
        const Check& check = registry_[index];
        // What earlier checks left behind and has ended since is no zombie of this server.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        streams_.resetStandardDescriptors();
        logger().resetErrorCount();
        ServerReplyReporter reply(replies);
        (void)runOneCheck(check, {index, registry_.size(), check.name}, reply);
        (void)std::fflush(stdout);
        if (::getpid() != server_) endForkedChild();
        return reply.written();
    }

private:
    // A process the check forked came back here instead of ending (an exec that failed, and
    // no _exit after it). It must never read a request or write a reply or a mark: it says so
    // on the check's standard error and ends at once, with a status its parent can tell apart.
    [[noreturn]] static void endForkedChild() {
        (void)writeAllToFd(STDERR_FILENO, vyra_server::forked_child_message);
        ::_exit(vyra_server::forked_child_status);
    }

    std::span<const Check> registry_;
    const PrivateStreams& streams_;
    pid_t server_;  // this server; any other process here is a check's child
};

}  // namespace

int runServerMode(std::span<const Check> registry) {
    // No progress display: standard error belongs to the checks and the driver reads it.
    const PrivateStreams streams;
    // What a check leaves running stays this server's child when its parent ends, so that the
    // driver finds it with the server (a driver that is the subreaper of its servers ends what
    // an ended server leaves).
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    RegistryHooks hooks(registry, streams);
    return vyra_server::serve(streams.requests(), streams.replies(), hooks);
}

}  // namespace vyra_runner
