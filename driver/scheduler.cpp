/*
 * Runs checks on a pool of server processes. The port here gives the run loop its servers as one
 * process per slot, watched with poll(2), while the scheduler state decides what each slot does
 * next. A run first lists the checks, lets the caller choose among them, then works through the
 * selection. Servers told to exit are moved out of their slots and collected at the end, and their
 * endings must reach the state before the record is taken from it.
 */
#include "driver/scheduler.hpp"

#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "driver/interrupt.hpp"
#include "driver/run_loop.hpp"
#include "driver/scheduler_state.hpp"
#include "driver/server_process.hpp"
#include "protocol/requests.hpp"

namespace vyra_driver {
namespace {

using Clock = std::chrono::steady_clock;

// One allowance for all the retired servers together, counted from the start of finishRetired.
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
            // A full buffer may mean more is waiting, so it reads again. If the pipe held exactly
            // that much, the next read must fail with EAGAIN: the descriptor has to be
            // non-blocking, or the driver would hang here.
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Zero bytes mean the end of the stream; any other read error is treated as the end too.
        return false;
    }
}

constexpr const char* fail_fast_reason = "--fail-fast stopped the run at the first failure";

vyra_protocol::OutputMark randomMark() {
    vyra_protocol::OutputMark mark{};
    std::size_t filled = 0;
    while (filled < mark.size()) {
        const ssize_t got = ::getrandom(mark.data() + filled, mark.size() - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            break;
    }
    // Without the kernel's randomness, the clock and the process still make the mark unlike
    // anything a check writes by chance.
    if (filled < mark.size()) {
        // The process id is mixed into the high bits, so two drivers that read the same clock
        // value still get different seeds.
        const auto seed = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 40);
        // This replaces every byte, those getrandom did fill included. Each position multiplies
        // the seed by a different odd number (1, 3, 5 and so on) and keeps the top 8 bits of the
        // product.
        for (std::size_t i = 0; i < mark.size(); ++i)
            mark[i] = static_cast<std::byte>((seed * (2 * i + 1) * 0x9e3779b97f4a7c15ull) >> 56);
    }
    return mark;
}

// The run loop's servers as processes, waited for with poll(2).
class ProcessPort final : public ServerPort {
public:
    explicit ProcessPort(const Options& options) : options_(options) {}

    Clock::time_point now() override { return Clock::now(); }

    bool start(std::size_t slot, std::string& error) override {
        if (processes_.size() <= slot) processes_.resize(slot + 1);
        // Emptied before the start is tried, so that a failed start leaves the slot without a
        // process.
        processes_[slot].reset();
        auto started = ServerProcess::start(options_.server_argv, error);
        if (!started) return false;
        processes_[slot].emplace(std::move(*started));
        return true;
    }

    void send(std::size_t slot, std::span<const vyra_protocol::Request> requests) override {
        // The whole batch is encoded into one buffer and handed over in a single call.
        std::vector<std::byte> bytes;
        for (const vyra_protocol::Request& request : requests) {
            const auto encoded = vyra_protocol::encodeRequest(request);
            bytes.insert(bytes.end(), encoded.view().begin(), encoded.view().end());
        }
        server(slot).send(bytes);
    }

    void retire(std::size_t slot) override {
        // Counted before the early return: the state numbers its retire commands from 0 as well,
        // and a skipped number would pin later endings on the wrong server.
        const std::size_t k = retired_count_++;  // as the state counts its retire commands
        if (slot >= processes_.size() || !processes_[slot]) return;
        std::optional<ServerProcess>& process = processes_[slot];
        const auto exit_request = vyra_protocol::encodeRequest({vyra_protocol::RequestKind::exit});
        process->send(exit_request.view());
        process->closeInput();
        // Moving the process out frees the slot for a new server while the old one is still
        // exiting.
        retired_.emplace_back(k, std::move(*process));
        process.reset();
    }

    bool wait(std::span<const std::size_t> slots, Clock::time_point until,
              std::vector<std::size_t>& ready) override {
        std::vector<pollfd> fds;
        std::vector<std::size_t> owners;
        bool every_end_seen = true;
        for (const std::size_t slot : slots) {
            const ServerProcess& process = server(slot);
            for (const int fd : {process.outFd(), process.errFd(), process.endFd()}) {
                if (fd < 0) continue;
                fds.push_back({fd, POLLIN, 0});
                owners.push_back(slot);
            }
            every_end_seen = every_end_seen && process.endFd() >= 0;
        }
        // Rounded up, since rounding down would turn the last fraction of a millisecond into a
        // busy loop of zero waits: 1.2 ms left waits 2 ms. A time already past gives 0, which only
        // looks at what is ready.
        auto wait_ms = std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count(), 0, 60'000);
        // Without a pidfd an end is only seen by asking, a few times a second.
        if (!every_end_seen) wait_ms = std::min<long long>(wait_ms, 20);
        // A signal that interrupts the run wakes the wait.
        if (interruptFd() >= 0) {
            fds.push_back({interruptFd(), POLLIN, 0});
            owners.push_back(no_slot);
        }
        const int got = ::poll(fds.data(), fds.size(), static_cast<int>(wait_ms));
        // A wait cut short by a signal is no failure: the loop takes its next turn and asks about
        // the interruption there.
        if (got < 0 && errno != EINTR) return false;
        // Any event counts, a hang-up as well as data, so that the end of a stream gets read. A
        // slot has up to three descriptors but is listed once.
        for (std::size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents != 0 && owners[k] != no_slot &&
                std::ranges::find(ready, owners[k]) == ready.end())
                ready.push_back(owners[k]);
        return true;
    }

    bool readOut(std::size_t slot, std::vector<std::byte>& bytes) override {
        return readAvailable(server(slot).outFd(), [&](std::string_view got) {
            const auto* b = reinterpret_cast<const std::byte*>(got.data());
            bytes.insert(bytes.end(), b, b + got.size());
        });
    }

    void readErr(std::size_t slot, const std::function<void(std::string_view)>& keep) override {
        ServerProcess& process = server(slot);
        // An ended stream is closed because poll would report its hang-up on every call, and the
        // loop would spin until the server ended.
        if (process.errFd() >= 0 && !readAvailable(process.errFd(), keep)) process.closeErr();
    }

    bool ended(std::size_t slot) override {
        return slot < processes_.size() && processes_[slot] && processes_[slot]->ended();
    }

    ServerEnding end(std::size_t slot, bool grace) override {
        ServerProcess& process = server(slot);
        std::string text = grace ? process.finish(lost_grace) : process.kill();
        return {.text = std::move(text),
                .exit_status = process.exitStatus(),
                .signal = process.endSignal()};
    }

    // The last step of ending a server, after end and the final readErr: once the slot is empty,
    // server() aborts for it.
    void release(std::size_t slot) override {
        processes_[slot].reset();
        endOrphans(options_.keep_daemons);
    }

    std::string interruption() override {
        const int signal = interruptSignal();
        if (signal == 0) return {};
        char byte = 0;
        // Empties the wake-up descriptor. The loop stops asking after the first interruption, so
        // bytes left here would make every later poll return at once.
        while (::read(interruptFd(), &byte, 1) > 0) {
        }
        return std::string("interrupted by ") + signalName(signal);
    }

    // Ends every server at once, those that were retired included, and what they left.
    void stopAll() {
        for (std::optional<ServerProcess>& process : processes_)
            if (process) process->kill();
        processes_.clear();
        for (auto& [k, process] : retired_)
            process.kill();
        // With the list empty, a finishRetired that follows has no server to wait for or report.
        retired_.clear();
        endOrphans(options_.keep_daemons);
    }

    // Gives the servers that were told to exit their time to do so, then ends what they left.
    // `ended` hears of each that ended by itself other than with status 0, by the number of its
    // retire (from 0).
    void finishRetired(const std::function<void(std::size_t, const ServerEnding&)>& ended) {
        // The deadline is fixed once for all: if the first server takes 1500 ms, the second has
        // 500 ms left, and after the deadline the rest get 0 instead of a negative time.
        const auto deadline = Clock::now() + exit_grace;
        for (auto& [k, process] : retired_) {
            std::string text = process.finish(
                std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                         std::chrono::milliseconds(0)));
            if (process.endedByItself() && process.exitStatus() != 0)
                ended(k, {.text = std::move(text),
                          .exit_status = process.exitStatus(),
                          .signal = process.endSignal()});
        }
        retired_.clear();
        endOrphans(options_.keep_daemons);
    }

private:
    // The loop names a slot only while a server runs there; a broken promise stops the driver
    // with a reason instead of reading through an empty optional.
    ServerProcess& server(std::size_t slot) {
        if (slot >= processes_.size() || !processes_[slot]) {
            (void)std::fputs("vyra_driver: internal error: no server in the slot\n", stderr);
            std::abort();
        }
        return *processes_[slot];
    }

    // Held by reference, so the options must outlive the port.
    const Options& options_;
    std::vector<std::optional<ServerProcess>> processes_;
    // Told to exit, not yet reaped, each with the number of its retire.
    std::vector<std::pair<std::size_t, ServerProcess>> retired_;
    std::size_t retired_count_ = 0;
    // Owner of the interrupt descriptor in wait, which belongs to no server and so is never put in
    // the ready list.
    static constexpr std::size_t no_slot = SIZE_MAX;
};

}  // namespace

RunRecord runChecks(const Options& options, const ChooseChecks& choose,
                    const std::function<void(const CheckReport&, std::size_t)>& on_outcome,
                    const Tick& on_tick) {
    RunRecord record;
    ProcessPort port(options);
    SchedulerState state(options.jobs, options.timeout, randomMark());
    if (options.fail_fast) state.stopAtFirstFailure(fail_fast_reason);
    RunLoop loop(state, port, [&](std::size_t outcome) {
        on_outcome(state.outcomes()[outcome], state.names().size());
    });
    // Moves the outcomes out of the state, so it comes last on each way out. An error set by the
    // choice of checks is kept in preference to the state's.
    const auto keepRecord = [&] {
        record.names = state.names();
        record.outcomes = std::move(state.outcomes());
        record.server_ends = state.serverEnds();
        if (record.error.empty()) record.error = state.error();
    };
    if (!loop.carryOut(state.beginListing()) || !loop.run([&] { return state.listed(); })) {
        port.stopAll();
        keepRecord();
        return record;
    }
    std::vector<std::size_t> selected = choose(state.names(), record.error);
    // The run still begins with nothing selected: beginRun then finds the listing server idle
    // without work and retires it, so it exits in the ordinary way.
    if (!record.error.empty()) selected.clear();
    std::function<void()> tick;
    if (on_tick)
        tick = [&] {
            on_tick(state.finishedCount(), state.outcomes().size(), state.runningNames());
        };
    // The longest wait also sets the pace of the ticks. Without a tick nothing has to happen
    // between events, so the loop may sleep up to a minute.
    if (!loop.carryOut(state.beginRun(selected, Clock::now())) ||
        !loop.run([&] { return state.finished(); }, tick,
                  on_tick ? std::chrono::milliseconds(80) : std::chrono::milliseconds(60'000))) {
        // No return here, unlike after a failed listing: checks that finished before the failure
        // still go into the record.
        port.stopAll();
    }
    // Has to run before keepRecord, because each bad ending adds to the server ends that the
    // record copies.
    port.finishRetired(
        [&](std::size_t k, const ServerEnding& ending) { state.retiredServerEnded(k, ending); });
    keepRecord();
    return record;
}

}  // namespace vyra_driver
