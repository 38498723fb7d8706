#include "driver/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill, sigset_t (POSIX)
#include <spawn.h>
#include <string.h>  // NOLINT(modernize-deprecated-headers): sigabbrev_np (glibc)
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/prctl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "driver/interrupt.hpp"
#include "runner/services/text_sink.hpp"

extern char** environ;

namespace vyra_driver {
namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The servers not yet reaped, each the leader of its process group: what a signal that ends the
// driver at once ends first, and what endOrphans() leaves alone.
std::array<std::atomic<pid_t>, 1024> live_groups{};

bool isLiveServer(pid_t pid) {
    for (const std::atomic<pid_t>& group : live_groups)
        if (group.load() == pid) return true;
    return false;
}

// The driver's children, read from /proc: each process's parent stands after its name, which
// may itself hold spaces and parentheses.
std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    // No child at all, the usual case once the last server is reaped (one check per run under
    // CTest): then nothing of the run is left, and reading every process's stat (about 1 ms
    // for 150 processes) is saved. WNOWAIT leaves any child's state to be reaped below.
    siginfo_t any{};
    if (::waitid(P_ALL, 0, &any, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD)
        return children;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char stat[512];
        const ssize_t got = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (got <= 0) continue;
        stat[got] = '\0';
        const char* name_end = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0;
        if (name_end != nullptr && std::sscanf(name_end + 1, " %c %ld", &state, &parent) == 2 &&
            parent == self)
            children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

void keepGroup(pid_t id) {
    for (std::atomic<pid_t>& group : live_groups) {
        pid_t free = 0;
        if (group.compare_exchange_strong(free, id)) return;
    }
}

void forgetGroup(pid_t id) {
    for (std::atomic<pid_t>& group : live_groups) {
        pid_t kept = id;
        if (group.compare_exchange_strong(kept, 0)) return;
    }
}

}  // namespace

void endServerGroupsNow() {
    for (std::atomic<pid_t>& group : live_groups) {
        const pid_t id = group.load();
        if (id <= 0) continue;
        ::kill(-id, SIGKILL);
        ::kill(id, SIGKILL);
    }
}

bool adoptOrphans() {
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

void endOrphans(bool keep) {
    // Each one ended hands its own children to the driver: ask again until none is left.
    for (;;) {
        bool found = false;
        for (const pid_t child : childrenOfThisProcess()) {
            if (isLiveServer(child)) continue;
            if (keep) {
                (void)::waitpid(child, nullptr, WNOHANG);  // only an orphan that has ended
                continue;
            }
            found = true;
            ::kill(child, SIGKILL);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (!found) return;
    }
}

std::string describeWaitStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // sigabbrev_np is glibc's (2.32 and later): the driver, like the runner, is built for
        // Linux with glibc only.
        const char* abbrev = ::sigabbrev_np(sig);
        return "terminated by signal " +
               (abbrev != nullptr ? "SIG" + std::string(abbrev) : std::to_string(sig));
    }
    return "ended with wait status " + std::to_string(status);
}

std::optional<ServerProcess> ServerProcess::start(const std::vector<std::string>& argv,
                                                  std::string& error) {
    // Close-on-exec everywhere, so that no server inherits another server's pipes and each
    // sees the end of its input when the driver closes it.
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + ::strerror(errno);
        return std::nullopt;
    }
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + ::strerror(errno);
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return std::nullopt;
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + ::strerror(errno);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
            ::close(fd);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Nothing the driver inherited reaches the server or its checks: only 0, 1 and 2.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The server starts with default signal handling, whatever the driver ignores.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own: ending the server ends what its checks started, and a terminal's
    // signals still reach the driver, which ends its servers.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    watchForInterrupts();
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned != 0) {
        error = "cannot start " + argv[0] + ": " + ::strerror(spawned);
        for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]})
            ::close(fd);
        return std::nullopt;
    }
    ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

    keepGroup(pid);
    ServerProcess process;
    process.pid_ = pid;
    process.in_fd_ = in_pipe[1];
    process.out_fd_ = out_pipe[0];
    process.err_fd_ = err_pipe[0];
    // Close-on-exec by itself. Without one (kernels before 5.3) ended() is asked instead.
    process.pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return process;
}

ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_fd_(std::exchange(other.in_fd_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      pid_fd_(std::exchange(other.pid_fd_, -1)),
      output_ended_(other.output_ended_),
      exit_status_(other.exit_status_),
      end_signal_(other.end_signal_),
      ended_by_itself_(other.ended_by_itself_) {}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) kill();
    closeFd(in_fd_);
    closeFd(out_fd_);
    closeFd(err_fd_);
    closeFd(pid_fd_);
}

bool ServerProcess::send(std::span<const std::byte> bytes) {
    if (in_fd_ < 0) return bytes.empty();
    return vyra_runner::writeAllToFd(in_fd_,
                                     {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void ServerProcess::closeInput() {
    closeFd(in_fd_);
}
void ServerProcess::closeErr() {
    closeFd(err_fd_);
}

bool ServerProcess::ended() const {
    if (pid_ <= 0) return true;
    siginfo_t info{};
    // WNOWAIT leaves it unreaped: its process group keeps its number until kill() ends it.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR) return true;
    return info.si_pid == pid_;
}

std::string ServerProcess::reap() {
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid_, &status, 0);
        if (got == pid_) {
            forgetGroup(pid_);
            pid_ = -1;
            closeFd(pid_fd_);
            if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
            return describeWaitStatus(status);
        }
        if (errno != EINTR) {
            forgetGroup(pid_);
            pid_ = -1;
            closeFd(pid_fd_);
            return "was lost";
        }
    }
}

std::string ServerProcess::kill() {
    if (pid_ <= 0) return "was already reaped";
    ended_by_itself_ = ended();
    // The server is not reaped yet, so its number still names its group and nothing else.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    closeInput();
    return reap();
}

std::string ServerProcess::finish(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return "was already reaped";
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!ended()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pid_fd_ >= 0) {
            pollfd p{pid_fd_, POLLIN, 0};
            (void)::poll(&p, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return kill();
}

}  // namespace vyra_driver
