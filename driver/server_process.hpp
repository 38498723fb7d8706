#pragma once

// One check server as a child process with its three standard streams on pipes.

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

    int outFd() const { return out_fd_; }  // non-blocking, replies
    int errFd() const { return err_fd_; }  // non-blocking, what the checks write

    // Writes a whole request; false when the server no longer reads.
    bool send(std::span<const std::byte> bytes);
    // Closes the server's standard input.
    void closeInput();
    void closeErr();

    // Kills the server at once (SIGKILL) and waits for it. Returns how it ended.
    std::string kill();
    // Waits up to `grace` for the server to end by itself, then kills it. Returns how it ended.
    std::string finish(std::chrono::milliseconds grace);

private:
    ServerProcess() = default;
    std::string reap(bool block);

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

// "exited with status N" or "terminated by signal SIGxxx".
std::string describeWaitStatus(int status);

}  // namespace vyra_driver
