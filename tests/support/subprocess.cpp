/*
 * Runs a child with three pipes and serves all of them from one poll loop, so neither process can
 * block on a full pipe while the other waits. The same loop enforces the time limit and sends the
 * optional signals, whose triggers are a file's appearance and then a text on standard error. It
 * ends when both output pipes are closed or the time is up; only then is the child reaped and its
 * status decoded.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vyra_test {
namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options,
                         const SignalWhen& signal_when) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec drops the child's spare pipe ends at execve, while the dup2 copies on 0, 1 and
    // 2 stay open. Otherwise the child would hold the write end of its own input and not see it
    // end.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e)
        env_strings.emplace_back(*e);
    for (const auto& e : options.env)
        env_strings.push_back(e);
    // Pointers are taken only once env_strings is complete, since growing the vector could move
    // the strings. It is all built before the fork, so the child need not allocate.
    std::vector<char*> envp;
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argp[0], argp.data(), envp.data());
        const char msg[] = "execve failed\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // POLLOUT promises only some room in the pipe. A blocking write of a larger input could stall
    // here while the child waits for its output to be read.
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    if (options.input.empty()) closeIfOpen(in_fd);

    ProcessResult result;
    std::size_t written = 0;
    // An empty file name or text counts as already handled, so that signal is not sent.
    bool signalled = signal_when.file.empty();
    bool again = signal_when.again_once_stderr_has.empty();
    std::size_t err_at_signal = 0;
    std::chrono::steady_clock::time_point signalled_at{};
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    while (out_fd >= 0 || err_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (!signalled && ::access(signal_when.file.c_str(), F_OK) == 0) {
            ::kill(pid, signal_when.signal);
            signalled = true;
            signalled_at = std::chrono::steady_clock::now();
            // If 120 bytes of standard error had been read by now, the search for the second
            // trigger starts at offset 120, so an earlier occurrence of the text does not count.
            err_at_signal = result.err.size();
        }
        if (signalled && !again &&
            result.err.find(signal_when.again_once_stderr_has, err_at_signal) !=
                std::string::npos) {
            ::kill(pid, signal_when.signal);
            again = true;
        }
        // Until the signal is sent, the file is looked for every few milliseconds.
        const int wait = signalled ? static_cast<int>(left.count())
                                   : static_cast<int>(std::min<long long>(left.count(), 10));
        const int ready = ::poll(fds, n, wait);
        if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
        // After an interrupted poll, ready is -1 and no descriptor is touched.
        for (nfds_t i = 0; i < n && ready > 0; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w =
                    ::write(in_fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // When the input can no longer be delivered, the rest is counted as written, so
                // the next line closes the pipe.
                if (w < 0 && errno != EAGAIN) written = options.input.size();
                if (written == options.input.size()) closeIfOpen(in_fd);
                continue;
            }
            char buf[65536];
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[i].fd == out_fd ? result.out : result.err)
                    .append(buf, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                // End of file or a read error retires this pipe; the loop goes on for the other
                // one.
                closeIfOpen(fds[i].fd == out_fd ? out_fd : err_fd);
            }
        }
    }
    closeIfOpen(in_fd);
    closeIfOpen(out_fd);
    closeIfOpen(err_fd);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // The time point, not signalled, tells whether a signal went out, because signalled starts
    // true when no file is named.
    if (signalled_at != std::chrono::steady_clock::time_point{})
        result.after_signal = std::chrono::steady_clock::now() - signalled_at;
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vyra_test
