#include "driver/scheduler.hpp"

#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>

#include "driver/interrupt.hpp"
#include "driver/scheduler_state.hpp"
#include "driver/server_process.hpp"
#include "protocol/requests.hpp"

namespace vyra_driver {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = SchedulerCommand::Kind;

constexpr std::chrono::milliseconds exit_grace{2000};
constexpr std::chrono::milliseconds lost_grace{100};

// Reads what the server has written so far; false once the stream has ended.
template <class Keep>
bool readAvailable(int fd, const Keep& keep) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            keep(std::string_view(buffer, static_cast<std::size_t>(got)));
            // A short read emptied the pipe; poll tells of more, or of its end.
            if (static_cast<std::size_t>(got) < sizeof buffer) return true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

constexpr const char* fail_fast_reason = "--fail-fast stopped the run at the first failure";

// The poll shell around SchedulerState: carries out its commands with server processes and
// feeds it what the servers write, how they end, and the time.
class Shell {
public:
    Shell(const Options& options,
          const std::function<void(const CheckReport&, std::size_t)>& on_outcome)
        : options_(options),
          on_outcome_(on_outcome),
          state_(options.jobs, options.timeout, randomMark()) {
        if (options.fail_fast) state_.stopAtFirstFailure(fail_fast_reason);
    }

    SchedulerState& state() { return state_; }

    // Carries out `commands` and every command that they lead to; false when the run failed.
    bool carryOut(SchedulerCommands commands) {
        std::deque<SchedulerCommand> queue(commands.begin(), commands.end());
        while (!queue.empty() && !state_.failed()) {
            const SchedulerCommand command = queue.front();
            queue.pop_front();
            // Requests queued for a server leave together, in one write, before anything
            // else happens to any server.
            if (command.kind == Kind::send) {
                const auto request = vyra_protocol::encodeRequest(command.request);
                unsent_slot_ = command.slot;
                unsent_.insert(unsent_.end(), request.view().begin(), request.view().end());
                if (!queue.empty() && queue.front().kind == Kind::send &&
                    queue.front().slot == command.slot)
                    continue;
            }
            flushSends();
            if (command.kind == Kind::send) continue;
            const SchedulerCommands more = execute(command);
            queue.insert(queue.begin(), more.begin(), more.end());
        }
        flushSends();
        return !state_.failed();
    }

    template <class Done>
    bool loop(Done done, const Tick& on_tick = {}) {
        while (!done()) {
            if (!noticeInterrupt()) return false;
            if (done()) break;
            if (on_tick)
                on_tick(state_.finishedCount(), state_.outcomes().size(), state_.runningNames());
            if (state_.failed()) return false;
            if (state_.waitingSlots().empty()) {
                state_.noServerLeft();
                return false;
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                state_.nearestDeadline() - Clock::now());
            if (!serviceReady(std::clamp<long long>(wait.count(), 0, on_tick ? 80 : 60'000)))
                return false;
            // Before any time limit is applied, every reply already on its way is read: time
            // the driver spent elsewhere never counts against a check.
            if (state_.nearestDeadline() <= Clock::now() && !serviceReady(0)) return false;
            if (!carryOut(state_.deadlinesPassed(Clock::now()))) return false;
        }
        return true;
    }

    // Ends every server at once, those that were retired included, and what they left.
    void stopAll() {
        for (std::optional<ServerProcess>& process : processes_)
            if (process) process->kill();
        processes_.clear();
        for (ServerProcess& process : retired_)
            process.kill();
        retired_.clear();
        endOrphans(options_.keep_daemons);
    }

    // Gives the servers that were told to exit their time to do so, then ends what they left.
    void finishRetired() {
        const auto deadline = Clock::now() + exit_grace;
        for (ServerProcess& process : retired_)
            process.finish(
                std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                         std::chrono::milliseconds(0)));
        retired_.clear();
        endOrphans(options_.keep_daemons);
    }

private:
    // Once a signal interrupted the run: nothing more starts, the servers end, and the checks
    // they ran are reported as interrupted. False when the run cannot report (while listing).
    bool noticeInterrupt() {
        const int signal = interruptSignal();
        if (signal == 0 || interrupt_seen_) return true;
        interrupt_seen_ = true;
        char byte = 0;
        while (::read(interruptFd(), &byte, 1) > 0) {
        }
        return carryOut(state_.interrupt(std::string("interrupted by ") + signalName(signal)));
    }

    SchedulerCommands execute(const SchedulerCommand& command) {
        const std::size_t slot = command.slot;
        if (processes_.size() < state_.slotCount()) processes_.resize(state_.slotCount());
        switch (command.kind) {
            case Kind::start_server: {
                std::string error;
                processes_[slot].reset();
                auto started = ServerProcess::start(options_.server_argv, error);
                if (!started) {
                    state_.fail(error);
                    return {};
                }
                processes_[slot].emplace(std::move(*started));
                return state_.serverStarted(slot, Clock::now());
            }
            case Kind::send:  // carryOut gathers and writes them
                return {};
            case Kind::retire:
                // Told to exit, the server goes without the driver waiting for it.
                if (std::optional<ServerProcess>& process = processes_[slot]) {
                    const auto exit_request =
                        vyra_protocol::encodeRequest({vyra_protocol::RequestKind::exit});
                    process->send(exit_request.view());
                    process->closeInput();
                    retired_.push_back(std::move(*process));
                    process.reset();
                }
                return {};
            case Kind::end_lost:
            case Kind::end_timed_out: {
                // Ended at once, with whatever its checks started: what it wrote before is in
                // its pipes, and nothing it queued runs. Only a server that closed its output,
                // and so is on its way out, gets a moment to end by itself and tell how.
                std::string ending = command.kind == Kind::end_lost && server(slot).outputEnded()
                                         ? server(slot).finish(lost_grace)
                                         : server(slot).kill();
                drainStderr(slot);
                processes_[slot].reset();
                endOrphans(options_.keep_daemons);
                if (command.kind == Kind::end_timed_out) ending = "was killed";
                return state_.serverEnded(slot, ending, Clock::now());
            }
            case Kind::report:
                on_outcome_(state_.outcomes()[command.outcome], state_.names().size());
                return {};
        }
        return {};
    }

    // Polls every server that is waited for, up to `wait_ms`, and handles what they wrote and
    // which of them ended; false when the whole run must stop.
    bool serviceReady(long long wait_ms) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> owners;
        bool every_end_seen = true;
        for (const std::size_t slot : state_.waitingSlots()) {
            const ServerProcess& process = server(slot);
            for (const int fd : {process.outFd(), process.errFd(), process.endFd()}) {
                if (fd < 0) continue;
                fds.push_back({fd, POLLIN, 0});
                owners.push_back(slot);
            }
            every_end_seen = every_end_seen && process.endFd() >= 0;
        }
        // Without a pidfd an end is only seen by asking, a few times a second.
        if (!every_end_seen) wait_ms = std::min<long long>(wait_ms, 20);
        // A signal that interrupts the run wakes the wait.
        if (interruptFd() >= 0) {
            fds.push_back({interruptFd(), POLLIN, 0});
            owners.push_back(no_slot);
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait_ms));
        if (ready < 0 && errno != EINTR) {
            state_.fail("poll failed");
            return false;
        }
        std::vector<std::size_t> slots;
        for (std::size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents != 0 && owners[k] != no_slot &&
                std::ranges::find(slots, owners[k]) == slots.end())
                slots.push_back(owners[k]);
        for (const std::size_t slot : slots)
            if (processes_[slot] && !service(slot)) return false;
        // A server that ended is handled after all it wrote: its replies first, then its end.
        for (const std::size_t slot : state_.waitingSlots()) {
            if (!processes_[slot] || !server(slot).ended()) continue;
            const pid_t ended = server(slot).pid();
            if (!service(slot)) return false;
            // What it wrote may have ended it already, and a new server may have its slot.
            if (!processes_[slot] || server(slot).pid() != ended) continue;
            const std::string ending = server(slot).kill();
            drainStderr(slot);
            processes_[slot].reset();
            endOrphans(options_.keep_daemons);
            if (!carryOut(state_.serverEnded(slot, ending, Clock::now()))) return false;
        }
        return true;
    }

    // Reads one server's streams; false when the whole run must stop.
    bool service(std::size_t slot) {
        // Standard output is read first and handled last: a check writes its output (and its
        // mark) before its reply, so what came before each reply read is on standard error by
        // the time that is read, and it reaches the state before the reply.
        std::vector<std::byte> out;
        auto keepOut = [&](std::string_view bytes) {
            const auto* b = reinterpret_cast<const std::byte*>(bytes.data());
            out.insert(out.end(), b, b + bytes.size());
        };
        const bool open = readAvailable(server(slot).outFd(), keepOut);
        if (!open) server(slot).setOutputEnded();
        if (!readErr(slot)) return false;
        // Marks can finish the server's last checks, and the server retires with them.
        if (!processes_[slot]) return true;
        return carryOut(state_.stdoutBytes(slot, out, !open, Clock::now()));
    }

    bool readErr(std::size_t slot) {
        ServerProcess& process = server(slot);
        if (process.errFd() < 0) return true;
        SchedulerCommands commands;
        auto keepErr = [&](std::string_view bytes) {
            const SchedulerCommands more = state_.stderrBytes(slot, bytes, Clock::now());
            commands.insert(commands.end(), more.begin(), more.end());
        };
        if (!readAvailable(process.errFd(), keepErr)) process.closeErr();
        return carryOut(std::move(commands));
    }

    void flushSends() {
        if (unsent_.empty()) return;
        // A server that ended is seen through its process.
        server(unsent_slot_).send(unsent_);
        unsent_.clear();
    }

    static vyra_protocol::OutputMark randomMark() {
        vyra_protocol::OutputMark mark{};
        std::size_t filled = 0;
        while (filled < mark.size()) {
            const ssize_t got = ::getrandom(mark.data() + filled, mark.size() - filled, 0);
            if (got > 0)
                filled += static_cast<std::size_t>(got);
            else if (errno != EINTR)
                break;
        }
        // Without the kernel's randomness, the clock and the process still make the mark
        // unlike anything a check writes by chance.
        if (filled < mark.size()) {
            const auto seed = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
                              (static_cast<std::uint64_t>(::getpid()) << 40);
            for (std::size_t i = 0; i < mark.size(); ++i)
                mark[i] =
                    static_cast<std::byte>((seed * (2 * i + 1) * 0x9e3779b97f4a7c15ull) >> 56);
        }
        return mark;
    }

    // Collects what an ended server left on its standard error: all it wrote is there, and
    // nothing is waited for, since a descendant of it may hold the pipe open.
    void drainStderr(std::size_t slot) {
        ServerProcess& process = server(slot);
        const int fd = process.errFd();
        if (fd < 0) return;
        // The server is ending: marks still divide the output, but nothing is reported here.
        auto keep = [&](std::string_view bytes) { state_.stderrBytes(slot, bytes, Clock::now()); };
        (void)readAvailable(fd, keep);
        process.closeErr();
    }

    const Options& options_;
    const std::function<void(const CheckReport&, std::size_t)>& on_outcome_;
    SchedulerState state_;
    std::vector<std::optional<ServerProcess>> processes_;
    std::vector<ServerProcess> retired_;  // told to exit, not yet reaped
    std::vector<std::byte> unsent_;       // requests gathered for the server in unsent_slot_
    std::size_t unsent_slot_ = 0;
    bool interrupt_seen_ = false;
    static constexpr std::size_t no_slot = SIZE_MAX;

    // The state sends a command for a slot only while a server runs there; a broken promise
    // stops the driver with a reason instead of reading through an empty optional.
    ServerProcess& server(std::size_t slot) {
        std::optional<ServerProcess>& process = processes_[slot];
        if (!process) {
            (void)std::fputs("vyra_driver: internal error: no server in the slot\n", stderr);
            std::abort();
        }
        return *process;
    }
};

}  // namespace

RunRecord runChecks(const Options& options, const ChooseChecks& choose,
                    const std::function<void(const CheckReport&, std::size_t)>& on_outcome,
                    const Tick& on_tick) {
    RunRecord record;
    Shell shell(options, on_outcome);
    SchedulerState& state = shell.state();
    const auto keepRecord = [&] {
        record.names = state.names();
        record.outcomes = std::move(state.outcomes());
        if (record.error.empty()) record.error = state.error();
    };
    if (!shell.carryOut(state.beginListing()) || !shell.loop([&] { return state.listed(); })) {
        shell.stopAll();
        keepRecord();
        return record;
    }
    std::vector<std::size_t> selected = choose(state.names(), record.error);
    if (!record.error.empty()) selected.clear();
    if (!shell.carryOut(state.beginRun(selected, std::chrono::steady_clock::now())) ||
        !shell.loop([&] { return state.finished(); }, on_tick)) {
        shell.stopAll();
    }
    shell.finishRetired();
    keepRecord();
    return record;
}

}  // namespace vyra_driver
