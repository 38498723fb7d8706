#include "driver/scheduler.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>

#include "driver/server_process.hpp"
#include "protocol/replies.hpp"
#include "protocol/requests.hpp"

namespace vyra_driver {
namespace {

using Clock = std::chrono::steady_clock;
using namespace vyra_protocol;

// Output kept from one check; a check that floods standard error keeps its first megabyte.
constexpr std::size_t stderr_cap = 1u << 20;
constexpr std::chrono::milliseconds exit_grace{2000};

enum class Phase { starting, listing, idle, running, done };

struct Slot {
    std::optional<ServerProcess> process;
    Phase phase = Phase::done;
    std::vector<std::byte> out;
    std::string err;
    bool err_cut = false;
    std::size_t outcome = 0;  // index into the outcomes while running
    Clock::time_point started{};
    Clock::time_point deadline{};
    std::uint64_t generation = 0;  // counts the servers this slot has had
};

void keepStderr(Slot& slot, const char* data, std::size_t size) {
    const std::size_t room = stderr_cap - std::min(stderr_cap, slot.err.size());
    slot.err.append(data, std::min(room, size));
    if (size > room && !slot.err_cut) {
        slot.err_cut = true;
        slot.err += "\n[vyra_driver: the rest of this output was cut]\n";
    }
}

// Reads what the server has written so far; false once the stream has ended.
bool readAvailable(int fd, const std::function<void(const char*, std::size_t)>& keep) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            keep(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// Collects what a dead or killed server still has on its standard error.
void drainStderr(Slot& slot, std::chrono::milliseconds patience) {
    const int fd = slot.process->errFd();
    if (fd < 0) return;
    const auto deadline = Clock::now() + patience;
    auto keep = [&](const char* d, std::size_t n) { keepStderr(slot, d, n); };
    while (readAvailable(fd, keep)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    slot.process->closeErr();
}

class Pool {
public:
    Pool(const Options& options, RunRecord& record,
         const std::function<void(const CheckOutcome&, std::size_t)>& on_outcome)
        : options_(options), record_(record), on_outcome_(on_outcome) {}

    bool list() {
        slots_.resize(1);
        if (!startServer(slots_[0])) return false;
        listing_wanted_ = true;
        return loop([&] { return !record_.names.empty() || listed_; });
    }

    void run(const std::vector<std::size_t>& selected) {
        for (std::size_t index : selected) {
            CheckOutcome o;
            o.index = index;
            o.name = record_.names[index];
            record_.outcomes.push_back(std::move(o));
            pending_.push_back(record_.outcomes.size() - 1);
        }
        const std::size_t wanted =
            std::min(options_.jobs, std::max<std::size_t>(1, pending_.size()));
        while (slots_.size() < wanted) {
            slots_.emplace_back();
            if (!startServer(slots_.back())) return stopAll();
        }
        for (Slot& slot : slots_)
            if (slot.phase == Phase::idle) assign(slot);
        if (!loop([&] { return finished_ == record_.outcomes.size(); })) return stopAll();
        for (Slot& slot : slots_)
            if (slot.phase != Phase::done) retire(slot);
    }

    void stopAll() {
        for (Slot& slot : slots_)
            if (slot.process) slot.process->kill();
        slots_.clear();
    }

private:
    bool fail(const std::string& message) {
        if (record_.error.empty()) record_.error = message;
        return false;
    }

    bool startServer(Slot& slot) {
        std::string error;
        ++slot.generation;
        slot.process.reset();
        auto started = ServerProcess::start(options_.server_argv, error);
        if (!started) return fail(error);
        slot.process.emplace(std::move(*started));
        slot.phase = Phase::starting;
        slot.out.clear();
        slot.err.clear();
        slot.err_cut = false;
        slot.deadline = Clock::now() + options_.timeout;
        return true;
    }

    void retire(Slot& slot) {
        if (slot.process) {
            const auto exit_request = encodeRequest({RequestKind::exit});
            slot.process->send(exit_request.view());
            slot.process->finish(exit_grace);
            slot.process.reset();
        }
        slot.phase = Phase::done;
    }

    void assign(Slot& slot) {
        if (pending_.empty()) return retire(slot);
        slot.outcome = pending_.front();
        pending_.pop_front();
        const CheckOutcome& o = record_.outcomes[slot.outcome];
        slot.err.clear();
        slot.err_cut = false;
        slot.started = Clock::now();
        slot.deadline = slot.started + options_.timeout;
        slot.phase = Phase::running;
        const auto request = encodeRequest({RequestKind::run, static_cast<std::uint32_t>(o.index)});
        slot.process->send(request.view());  // a dead server shows as the end of its output
    }

    void finish(Slot& slot, Verdict verdict, const std::string& ending) {
        CheckOutcome& o = record_.outcomes[slot.outcome];
        o.verdict = verdict;
        o.ending = ending;
        o.server_stderr = std::move(slot.err);
        slot.err.clear();
        o.seconds = std::chrono::duration<double>(Clock::now() - slot.started).count();
        ++finished_;
        on_outcome_(o, record_.names.size());
    }

    // The server's check crashed it, or the server stopped speaking the protocol.
    bool lose(Slot& slot, const std::string& why) {
        drainStderr(slot, std::chrono::milliseconds(1000));
        std::string ending = slot.process->finish(std::chrono::milliseconds(1000));
        if (!why.empty()) ending = why + "; " + ending;
        if (slot.phase != Phase::running) {
            std::string message = "the check server " + ending + " before it was ready";
            if (!slot.err.empty()) message += "; its standard error:\n" + slot.err;
            return fail(message);
        }
        finish(slot, Verdict::crashed, ending);
        return replace(slot);
    }

    bool replace(Slot& slot) {
        ++slot.generation;
        slot.process.reset();
        slot.phase = Phase::done;
        if (pending_.empty()) return true;
        return startServer(slot);
    }

    bool timeOut(Slot& slot) {
        if (slot.phase != Phase::running)
            return fail("the check server did not answer within the time limit");
        slot.process->kill();
        drainStderr(slot, std::chrono::milliseconds(200));
        finish(slot, Verdict::timed_out, "was killed after the time limit");
        return replace(slot);
    }

    bool handle(Slot& slot, const ParsedReply& reply) {
        switch (slot.phase) {
            case Phase::starting:
                if (reply.kind != ReplyKind::version) return lose(slot, "sent no version first");
                if (reply.protocol_version != protocol_version)
                    return fail("the check server speaks protocol version " +
                                std::to_string(reply.protocol_version) + ", not " +
                                std::to_string(protocol_version));
                if (listing_wanted_) {
                    listing_wanted_ = false;
                    slot.phase = Phase::listing;
                    const auto request = encodeRequest({RequestKind::list});
                    slot.process->send(request.view());
                } else {
                    slot.phase = Phase::idle;
                    assign(slot);
                }
                return true;
            case Phase::listing:
                if (reply.kind != ReplyKind::list)
                    return lose(slot, "sent another reply than the list");
                for (const ListEntry& entry : reply.list)
                    record_.names.push_back(entry.name);
                listed_ = true;
                slot.phase = Phase::idle;
                return true;
            case Phase::running: {
                const std::size_t expected = record_.outcomes[slot.outcome].index;
                if (reply.kind != ReplyKind::run_result || reply.run.index != expected)
                    return lose(slot, "answered another request than the run request");
                CheckOutcome& o = record_.outcomes[slot.outcome];
                o.leaked = reply.run.leaked;
                o.error_count = reply.run.error_count;
                finish(slot,
                       reply.run.failed    ? Verdict::failed
                       : reply.run.skipped ? Verdict::skipped
                                           : Verdict::passed,
                       {});
                slot.phase = Phase::idle;
                assign(slot);
                return true;
            }
            case Phase::idle:
            case Phase::done:
                return lose(slot, "sent a reply nobody asked for");
        }
        return true;
    }

    // Reads one server's streams; false when the whole run must stop.
    bool service(Slot& slot) {
        const std::uint64_t generation = slot.generation;
        auto keepErr = [&](const char* d, std::size_t n) { keepStderr(slot, d, n); };
        // Standard error first: what a check wrote before its reply belongs to that check.
        if (slot.process->errFd() >= 0 && !readAvailable(slot.process->errFd(), keepErr))
            slot.process->closeErr();
        auto keepOut = [&](const char* d, std::size_t n) {
            const auto* b = reinterpret_cast<const std::byte*>(d);
            slot.out.insert(slot.out.end(), b, b + n);
        };
        const bool open = readAvailable(slot.process->outFd(), keepOut);
        std::size_t used = 0;
        while (slot.phase != Phase::done) {
            const ParsedReply reply = parseReply(std::span(slot.out).subspan(used));
            if (reply.status == ParseStatus::need_more) break;
            if (reply.status == ParseStatus::malformed) return lose(slot, "sent a malformed reply");
            used += reply.consumed;
            const bool go_on = handle(slot, reply);
            // A lost server was replaced (or retired): none of the bytes read belong to the next.
            if (!go_on || slot.generation != generation) return go_on;
        }
        slot.out.erase(slot.out.begin(), slot.out.begin() + static_cast<std::ptrdiff_t>(used));
        if (!open && slot.phase != Phase::done) return lose(slot, "");
        return true;
    }

    template <class Done>
    bool loop(Done done) {
        while (!done()) {
            std::vector<pollfd> fds;
            std::vector<std::size_t> owners;
            auto nearest = Clock::time_point::max();
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                Slot& slot = slots_[i];
                if (!slot.process || slot.phase == Phase::done || slot.phase == Phase::idle)
                    continue;
                fds.push_back({slot.process->outFd(), POLLIN, 0});
                owners.push_back(i);
                if (slot.process->errFd() >= 0) {
                    fds.push_back({slot.process->errFd(), POLLIN, 0});
                    owners.push_back(i);
                }
                nearest = std::min(nearest, slot.deadline);
            }
            if (fds.empty()) return fail("no check server is left to run the remaining checks");
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now());
            const int ready =
                ::poll(fds.data(), fds.size(),
                       static_cast<int>(std::clamp<long long>(wait.count(), 0, 60'000)));
            if (ready < 0 && errno != EINTR) return fail("poll failed");

            std::vector<bool> serviced(slots_.size(), false);
            for (std::size_t k = 0; k < fds.size(); ++k) {
                if (fds[k].revents == 0 || serviced[owners[k]]) continue;
                serviced[owners[k]] = true;
                if (!service(slots_[owners[k]])) return false;
            }
            const auto now = Clock::now();
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                Slot& slot = slots_[i];
                if (!slot.process || slot.phase == Phase::done || slot.phase == Phase::idle ||
                    now < slot.deadline)
                    continue;
                if (!timeOut(slot)) return false;
            }
        }
        return true;
    }

    const Options& options_;
    RunRecord& record_;
    const std::function<void(const CheckOutcome&, std::size_t)>& on_outcome_;
    std::vector<Slot> slots_;
    std::deque<std::size_t> pending_;
    std::size_t finished_ = 0;
    bool listing_wanted_ = false;
    bool listed_ = false;
};

}  // namespace

std::vector<std::size_t> selectChecks(const Options& options, const std::vector<std::string>& names,
                                      std::string& error) {
    if (options.only_index) {
        if (*options.only_index >= names.size()) {
            error = "there is no check with index " + std::to_string(*options.only_index) +
                    " (the server has " + std::to_string(names.size()) + ")";
            return {};
        }
        return {*options.only_index};
    }
    if (options.only_name) {
        const auto found = std::find(names.begin(), names.end(), *options.only_name);
        if (found == names.end()) {
            error = "there is no check named \"" + *options.only_name + "\"";
            return {};
        }
        return {static_cast<std::size_t>(found - names.begin())};
    }
    std::vector<std::size_t> all(names.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

RunRecord runChecks(const Options& options, bool list_only,
                    const std::function<void(const CheckOutcome&, std::size_t)>& on_outcome) {
    RunRecord record;
    Pool pool(options, record, on_outcome);
    if (!pool.list()) {
        pool.stopAll();
        return record;
    }
    if (list_only) {
        pool.run({});
        return record;
    }
    const std::vector<std::size_t> selected = selectChecks(options, record.names, record.error);
    if (!record.error.empty()) {
        pool.run({});
        return record;
    }
    pool.run(selected);
    return record;
}

}  // namespace vyra_driver
