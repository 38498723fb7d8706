#pragma once

// One check server as a child process with its three standard streams on pipes. The server leads
// a process group of its own, so that whatever its checks started ends with it; its end is seen
// through the process (a pidfd, or waitid where there is none), never through its pipes, which a
// descendant may hold open.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vyra_driver {

class ServerProcess {
public:
    // Starts argv[0] (searched in PATH when it has no slash) without a shell. Returns nothing
    // and sets `error` when it cannot be started.
    static std::optional<ServerProcess> start(const std::vector<std::string>& argv,
                                              std::string& error);

    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess& operator=(ServerProcess&&) = delete;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    pid_t pid() const { return pid_; }
    int outFd() const { return out_fd_; }  // non-blocking, replies
    int errFd() const { return err_fd_; }  // non-blocking, what the checks write
    // Readable once the server has ended; -1 where the kernel offers no pidfd (poll then asks
    // ended() now and then).
    int endFd() const { return pid_fd_; }

    // Whether the server has ended (it stays unreaped until kill() or finish()).
    bool ended() const;
    // Whether its standard output was read to its end.
    bool outputEnded() const { return output_ended_; }
    void setOutputEnded() { output_ended_ = true; }

    // Writes a whole request; false when the server no longer reads.
    bool send(std::span<const std::byte> bytes);
    // Closes the server's standard input.
    void closeInput();
    void closeErr();

    // Kills the server's process group at once (SIGKILL), the server with whatever its checks
    // left running, and reaps the server. Returns how the server ended: by its own exit or
    // signal when it had ended before.
    std::string kill();
    // Once reaped: the status it exited with, if it exited by itself.
    std::optional<int> exitStatus() const { return exit_status_; }
    // Once reaped: the signal that ended it, if one did.
    std::optional<int> endSignal() const { return end_signal_; }
    // Once reaped: whether it had ended before kill() (or finish()) had to end it.
    bool endedByItself() const { return ended_by_itself_; }
    // Waits up to `grace` for the server to end by itself, then kills its group as kill() does.
    // Returns how it ended.
    std::string finish(std::chrono::milliseconds grace);

private:
    ServerProcess() = default;
    std::string reap();

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int pid_fd_ = -1;
    bool output_ended_ = false;
    std::optional<int> exit_status_;
    std::optional<int> end_signal_;
    bool ended_by_itself_ = false;
};

// Makes the driver the child subreaper of everything its servers start: a process whose parent
// ends while it runs becomes the driver's child instead of init's, so that nothing of the run
// escapes (a setsid daemon, a server that left its process group). False when the kernel
// refuses.
bool adoptOrphans();

// Ends every child of the driver that is not a server, and what they leave: the processes that a
// server that has ended left behind. With `keep` it only reaps those that have ended.
void endOrphans(bool keep);

// Kills every server's process group at once; safe in a signal handler.
void endServerGroupsNow();

// "exited with status N" or "terminated by signal SIGxxx".
std::string describeWaitStatus(int status);

}  // namespace vyra_driver
