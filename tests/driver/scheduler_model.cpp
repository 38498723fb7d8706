#include "scheduler_model.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "driver/run_loop.hpp"
#include "driver/scheduler_state.hpp"
#include "driver/server_port.hpp"
#include "protocol/byte_streams.hpp"
#include "protocol/replies.hpp"

namespace scheduler_model {
namespace {

using namespace std::chrono_literals;
using vyra_driver::CheckEnding;
using vyra_driver::RunLoop;
using vyra_driver::SchedulerState;
using vyra_driver::ServerPort;
using vyra_protocol::RequestKind;
using Clock = SchedulerState::Clock;

constexpr auto check_time_limit = 1000ms;
const Clock::time_point never = Clock::time_point::max();

// A check's behaviour: what it reports, or how it ends its server, or what it does to the
// protocol (writes foreign bytes on the reply descriptor; points the server's standard error,
// where the marks go, elsewhere; reads the requests queued behind it from the request
// descriptor).
enum class Behaviour { passes, fails, skips, leaks, crashes, hangs, foreign, silences, reads };

// What the runner writes for a process that a check forked and that returned from the check.
const std::string forked_child_line =
    "check runner: a process forked by the check returned from it; it ended with status 125\n";

// How the simulated runner treats the mark-output request.
enum class Marks { none, served, refused };

// One run of a check by a simulated server.
struct Execution {
    std::size_t index;
    Behaviour behaviour;
    std::string output;  // everything it wrote on standard error
    bool matched = false;
    std::size_t server = 0;  // the serial number of the server that ran it
    Clock::time_point start{};
    bool took_requests = false;  // reads: there were requests to take, and it took some
};

struct Write {
    Clock::time_point at;
    bool on_stdout;
    std::string bytes;
};

struct Server {
    std::vector<Write> writes;  // in time order
    std::size_t delivered = 0;  // of the writes, those in the pipes
    std::string out_pipe, err_pipe;
    bool out_end_first = false;  // once it has ended, the end of its output is seen first
    Clock::time_point free_at{};
    Clock::time_point death = never;
    vyra_driver::ServerEnding ending;
    bool halted = false;    // runs nothing more: crashed, hanging or gone
    bool silenced = false;  // a check pointed its standard error elsewhere
    std::size_t serial = 0;
    bool marking = false;
    bool session = false;  // frames its replies with `token` and tells when a check begins
    vyra_protocol::SessionToken token{};
    // A check that reads the request descriptor takes, until it ends, up to `to_take` whole
    // run requests, then (`tears`) part of the next one, which ends the server as it reads the
    // rest: with status 1 (an unknown kind) or a fatal stop.
    Clock::time_point reader_ends{};
    std::size_t reader = 0;  // the reader's run
    std::size_t to_take = 0;
    bool tears = false;
};

std::string bytesText(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Simulated servers behind the port that the driver's own run loop drives.
class Simulation final : public ServerPort {
public:
    explicit Simulation(Choices& choices) : choices_(choices) {
        for (std::size_t i = 0; i < mark_.size(); ++i)
            mark_[i] = static_cast<std::byte>(0xf0 ^ i);
    }

    std::string run() {
        jobs_ = 1 + choices_.below(8);
        version_ = 1 + choices_.below(3);
        marks_ = version_ == 1   ? Marks::none
                 : version_ == 3 ? Marks::served
                                 : (choices_.below(2) == 0 ? Marks::served : Marks::refused);
        const std::size_t count = 1 + choices_.below(12);
        for (std::size_t i = 0; i < count; ++i)
            names_.push_back("m.test.c" + std::to_string(i));
        // A runner that serves marks may be of a build that serves sessions, too.
        sessions_ = version_ >= 2 && marks_ == Marks::served && choices_.below(2) == 0;
        log_ << "jobs " << jobs_ << ", version " << version_ << ", marks "
             << static_cast<int>(marks_) << ", sessions " << sessions_ << ", " << count
             << " checks\n";
        const std::size_t rounds = 1 + choices_.below(3);
        for (std::size_t round = 1; round <= rounds && error_.empty(); ++round)
            runRound(round);
        if (!error_.empty()) return error_ + "\n" + log_.str();
        return {};
    }

private:
    void fail(const std::string& what) {
        if (error_.empty()) error_ = what;
    }

    std::uint32_t pick(std::uint32_t bound) { return choices_.below(bound); }

    void runRound(std::size_t round) {
        // A selection: some of the checks in some order (a shuffle or a filter of a round).
        std::vector<std::size_t> selected;
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (pick(4) != 0) selected.push_back(i);
        for (std::size_t i = selected.size(); i > 1; --i)
            std::swap(selected[i - 1], selected[pick(static_cast<std::uint32_t>(i))]);
        log_ << "round " << round << ": " << selected.size() << " checks\n";

        state_.emplace(jobs_, check_time_limit, mark_);
        loop_.emplace(*state_, *this, [&](std::size_t outcome) { report(outcome); });
        servers_.clear();
        executions_.clear();
        killed_at_.clear();
        reported_.clear();
        const auto until = [&](auto&& done) {
            return [&, done] { return !error_.empty() || done(); };
        };
        if (loop_->carryOut(state_->beginListing()))
            (void)loop_->run(until([&] { return state_->listed(); }));
        if (!error_.empty()) return;
        if (state_->failed()) return fail("the listing failed: " + state_->error());
        if (state_->names() != names_) return fail("the listed names differ");
        reported_.assign(selected.size(), 0);
        if (loop_->carryOut(state_->beginRun(selected, now_)))
            (void)loop_->run(until([&] { return state_->finished(); }));
        if (!error_.empty()) return;
        if (state_->failed()) return fail("the run failed: " + state_->error());
        verify(selected);
    }

    void verify(const std::vector<std::size_t>& selected) {
        const auto& outcomes = state_->outcomes();
        if (outcomes.size() != selected.size()) return fail("not one outcome per selected check");
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            if (reported_[k] != 1)
                return fail("outcome " + std::to_string(k) + " reported " +
                            std::to_string(reported_[k]) + " times");
            const vyra_driver::CheckReport& o = outcomes[k];
            if (o.index != selected[k]) return fail("outcome " + std::to_string(k) + " moved");
            // The run that ended it wrote "x<id>" first.
            const std::string& out = o.server_stderr;
            if (!out.starts_with("x"))
                return fail("outcome " + std::to_string(k) + " has output '" + out + "'");
            const std::size_t id = std::stoul(out.substr(1));
            if (id >= executions_.size()) return fail("no run " + std::to_string(id));
            Execution& e = executions_[id];
            const std::string who =
                "outcome " + std::to_string(k) + " (run " + std::to_string(id) + ")";
            if (e.matched) return fail(who + ": a run reported twice");
            e.matched = true;
            if (e.index != o.index) return fail(who + ": charged with another check's run");
            if (out != e.output)
                return fail(who + ": output '" + out + "', the run wrote '" + e.output + "'");
            // The check that wrote on the protocol, silenced the marks or took requests from the
            // server's input is charged with it.
            const bool spoiled = e.behaviour == Behaviour::foreign ||
                                 e.behaviour == Behaviour::silences || e.took_requests;
            const CheckEnding want = e.behaviour == Behaviour::fails   ? CheckEnding::failed
                                     : e.behaviour == Behaviour::skips ? CheckEnding::skipped
                                     : e.behaviour == Behaviour::crashes || spoiled
                                         ? CheckEnding::crashed
                                     : e.behaviour == Behaviour::hangs ? CheckEnding::timed_out
                                                                       : CheckEnding::passed;
            if (o.verdict != want)
                return fail(who + ": verdict " + std::to_string(static_cast<int>(o.verdict)) +
                            " (" + o.ending + "), the run gave " +
                            std::to_string(static_cast<int>(want)));
            if (e.behaviour == Behaviour::foreign &&
                !o.ending.starts_with("sent bytes that are not its own"))
                return fail(who + ": wrote on the protocol, and the ending says " + o.ending);
            if (e.behaviour == Behaviour::silences &&
                !o.ending.starts_with("sent a reply without its mark"))
                return fail(who + ": silenced the marks, and the ending says " + o.ending);
            if (e.took_requests && !o.ending.starts_with("did not get every request sent"))
                return fail(who + ": took requests, and the ending says " + o.ending);
            if (o.leaked != (e.behaviour == Behaviour::leaks)) return fail(who + ": leak");
            const std::string name =
                e.behaviour == Behaviour::fails && version_ >= 2 ? "E" + std::to_string(id) : "";
            if (o.error_name != name) return fail(who + ": error name " + o.error_name);
        }
        // A run without an outcome is one that began on a server ended for another check's
        // sake; the check is then started again, and its report says so.
        for (std::size_t id = 0; id < executions_.size(); ++id) {
            const Execution& e = executions_[id];
            if (e.matched || e.start > killed_at_[e.server]) continue;
            const auto again = std::ranges::find_if(
                outcomes, [&](const vyra_driver::CheckReport& o) { return o.index == e.index; });
            if (again == outcomes.end() ||
                !again->note.starts_with("started again on a new server"))
                return fail("run " + std::to_string(id) + " of check " + std::to_string(e.index) +
                            " has no outcome: a check ran twice without saying so");
        }
    }

    Server* server(std::size_t slot) {
        if (slot >= servers_.size() || !servers_[slot]) {
            fail("a command for slot " + std::to_string(slot) + ", where no server runs");
            return nullptr;
        }
        return servers_[slot].get();
    }

    void report(std::size_t outcome) {
        log_ << at() << "report " << outcome << "\n";
        if (outcome >= reported_.size())
            fail("a report of outcome " + std::to_string(outcome));
        else
            ++reported_[outcome];
    }

    // The port, as the run loop uses it.
    Clock::time_point now() override { return now_; }

    bool start(std::size_t slot, std::string&) override {
        if (servers_.size() <= slot) servers_.resize(slot + 1);
        if (servers_[slot]) fail("a server started over another");
        servers_[slot] = std::make_shared<Server>();
        Server& s = *servers_[slot];
        s.serial = killed_at_.size();
        killed_at_.push_back(never);
        // Mostly quick starts, some slower than a check's time limit.
        const auto delay = pick(4) == 0 ? std::chrono::milliseconds(pick(2000))
                                        : std::chrono::milliseconds(pick(20));
        s.free_at = now_ + delay;
        s.out_end_first = pick(2) == 0;
        vyra_protocol::MemorySink sink;
        vyra_protocol::writeVersionReply(sink, "sim", version_);
        put(s, {s.free_at, true, bytesText(sink.data)});
        log_ << at() << "start " << slot << " (ready after " << delay.count() << " ms)\n";
        return true;
    }

    void send(std::size_t slot, std::span<const vyra_protocol::Request> requests) override {
        if (Server* s = server(slot))
            for (const vyra_protocol::Request& request : requests)
                receive(*s, request);
    }

    void retire(std::size_t slot) override {
        log_ << at() << "retire " << slot << "\n";
        if (Server* s = server(slot)) {
            deliver(*s);
            if (!s->out_pipe.empty() || !s->err_pipe.empty())
                fail("a server retired with output not read");
            servers_[slot].reset();
        }
    }

    // The shell's poll: at the next moment anything happens, the servers with something to
    // read or that ended are ready, in any order.
    bool wait(std::span<const std::size_t> slots, Clock::time_point until,
              std::vector<std::size_t>& ready) override {
        if (++steps_ > 100'000) {
            fail("the run does not end");
            return true;
        }
        Clock::time_point next = until;
        bool events = false;
        for (const std::size_t slot : slots) {
            const Server* s = server(slot);
            if (s == nullptr) return true;
            if (!s->out_pipe.empty() || !s->err_pipe.empty()) next = now_;
            if (s->delivered < s->writes.size()) next = std::min(next, s->writes[s->delivered].at);
            next = std::min(next, s->death);
            events = events || s->delivered < s->writes.size() || s->death != never ||
                     !s->out_pipe.empty() || !s->err_pipe.empty();
        }
        if (!events && state_->nearestDeadline() == never) {
            fail("nothing more can happen, yet the run goes on");
            return true;
        }
        now_ = std::max(now_, next);
        if (now_ - origin_ > 1h) {
            fail("the run outlasts an hour");
            return true;
        }
        for (const std::size_t slot : slots) {
            Server& s = *servers_[slot];
            deliver(s);
            if (!s.out_pipe.empty() || !s.err_pipe.empty() || s.death <= now_)
                ready.push_back(slot);
        }
        for (std::size_t i = ready.size(); i > 1; --i)
            std::swap(ready[i - 1], ready[pick(static_cast<std::uint32_t>(i))]);
        return true;
    }

    bool readOut(std::size_t slot, std::vector<std::byte>& bytes) override {
        Server* s = server(slot);
        if (s == nullptr) return true;
        deliver(*s);
        const auto* b = reinterpret_cast<const std::byte*>(s->out_pipe.data());
        bytes.insert(bytes.end(), b, b + s->out_pipe.size());
        s->out_pipe.clear();
        const bool all_written = s->death <= now_ && s->delivered == s->writes.size();
        return !(all_written && s->out_pipe.empty() && s->out_end_first);
    }

    // Standard error comes in one to three pieces; now and then the driver is busy with it (a
    // check's large output) while time goes on and other servers' replies arrive.
    void readErr(std::size_t slot, const std::function<void(std::string_view)>& keep) override {
        Server* s = server(slot);
        if (s == nullptr) return;
        deliver(*s);
        const std::string err = std::move(s->err_pipe);
        s->err_pipe.clear();
        inPieces(err, [&](const std::string& piece) {
            if (!piece.empty()) keep(piece);
        });
        if (!err.empty() && pick(8) == 0) {
            now_ += std::chrono::milliseconds(pick(1500));
            log_ << at() << "busy reading " << slot << "\n";
        }
    }

    bool ended(std::size_t slot) override {
        return slot < servers_.size() && servers_[slot] && servers_[slot]->death <= now_;
    }

    // Killed now: its standard error holds what it wrote so far.
    vyra_driver::ServerEnding end(std::size_t slot, bool) override {
        Server* s = server(slot);
        if (s == nullptr) return {};
        log_ << at() << "end " << slot << "\n";
        deliver(*s);
        const vyra_driver::ServerEnding ending =
            s->death <= now_ ? s->ending
                             : vyra_driver::ServerEnding{.text = "terminated by signal SIGKILL"};
        s->halted = true;
        s->writes.resize(s->delivered);
        killed_at_[s->serial] = now_;
        s->death = std::min(s->death, now_);
        return ending;
    }

    void release(std::size_t slot) override {
        if (server(slot) != nullptr) servers_[slot].reset();
    }

    std::string interruption() override { return {}; }

    // Moves what the server has written by now into its pipes.
    void deliver(Server& s) {
        while (s.delivered < s.writes.size() && s.writes[s.delivered].at <= now_) {
            const Write& w = s.writes[s.delivered++];
            (w.on_stdout ? s.out_pipe : s.err_pipe) += w.bytes;
        }
    }

    // The simulated runner reads a request as soon as it is free and runs it; what it writes
    // is timed ahead and read when the clock gets there.
    void receive(Server& s, const vyra_protocol::Request& request) {
        if (s.halted) return;
        const Clock::time_point start = std::max(now_, s.free_at);
        if (request.kind == RequestKind::run && now_ < s.reader_ends && (s.to_take > 0 || s.tears))
            return take(s, start);
        switch (request.kind) {
            case RequestKind::session:
                if (!sessions_) return refuse(s, start, "6");
                s.session = true;
                s.token = request.token;
                return;
            case RequestKind::mark_output:
                if (marks_ != Marks::served) return refuse(s, start, "5");
                if (request.mark != mark_) fail("another mark than the state's");
                s.marking = true;
                return;
            case RequestKind::list: {
                vyra_protocol::MemorySink sink;
                frame(s, sink);
                vyra_protocol::writeListReply(sink, names_.size(),
                                              [&](std::size_t i) { return names_[i]; });
                s.free_at = writeOut(s, start, bytesText(sink.data));
                return;
            }
            case RequestKind::run:
                return runCheck(s, request.index, start);
            case RequestKind::exit:
            case RequestKind::start_fuzzing:
                fail("an unexpected request");
                return;
        }
    }

    // The reading check takes a run request that waits in the server's input while it runs:
    // the server never sees it, or (torn) ends as it reads what the check left of it.
    void take(Server& s, Clock::time_point start) {
        executions_[s.reader].took_requests = true;
        log_ << at() << "run " << s.reader << " takes a request" << (s.to_take == 0 ? ", torn" : "")
             << "\n";
        if (s.to_take > 0) {
            --s.to_take;
            return;
        }
        s.tears = false;
        s.death = start;
        s.ending = pick(2) == 0
                       ? vyra_driver::ServerEnding{.text = "exited with status 1", .exit_status = 1}
                       : vyra_driver::ServerEnding{.text = "terminated by signal SIGABRT",
                                                   .signal = SIGABRT};
        s.halted = true;
    }

    // An older runner ends on a request it does not know, before it reads anything else.
    void refuse(Server& s, Clock::time_point at, const std::string& kind) {
        put(s, {at, false, "unsupported message: " + kind + "\n"});
        s.death = at;
        s.ending = {.text = "exited with status 1", .exit_status = 1};
        s.halted = true;
    }

    // In a session every reply starts with the server's token.
    static void frame(const Server& s, vyra_protocol::MemorySink& sink) {
        if (s.session) sink.write(s.token);
    }

    void runCheck(Server& s, std::uint32_t index, Clock::time_point start) {
        if (index >= names_.size()) return fail("a run request out of range");
        if (s.session) {
            vyra_protocol::MemorySink started;
            frame(s, started);
            vyra_protocol::writeStarted(started, index);
            start = writeOut(s, start, bytesText(started.data));
        }
        const std::size_t id = executions_.size();
        const std::uint32_t kind = pick(16);
        Behaviour b = kind < 7    ? Behaviour::passes
                      : kind < 9  ? Behaviour::fails
                      : kind < 10 ? Behaviour::skips
                      : kind < 11 ? Behaviour::leaks
                      : kind < 14 ? Behaviour::crashes
                                  : Behaviour::hangs;
        // Foreign bytes are seen only in a session; a silenced mark only where marks are.
        if (s.session && pick(12) == 0) b = Behaviour::foreign;
        if (s.marking && !s.silenced && pick(12) == 0) b = Behaviour::silences;
        // Requests wait in the server's input only where several are sent at once; a gap in
        // them is seen only in a session.
        if (s.session && s.marking && pick(12) == 0) b = Behaviour::reads;
        const bool forks = pick(10) == 0;
        // Mostly quick, some taking most of the time limit.
        const auto took = pick(5) == 0 ? std::chrono::milliseconds(100 + pick(700))
                                       : std::chrono::milliseconds(pick(30));
        const std::string first = "x" + std::to_string(id) + "\n";
        executions_.push_back(
            {.index = index, .behaviour = b, .output = {}, .server = s.serial, .start = start});
        Execution& e = executions_.back();
        if (!s.silenced) e.output = first;
        put(s, {start, false, first});
        log_ << at() << "run " << id << ": check " << index << " behaves " << static_cast<int>(b)
             << " for " << took.count() << " ms from " << (start - origin_) / 1ms
             << (forks ? ", forks" : "") << "\n";
        const Clock::time_point end = start + took;
        if (b == Behaviour::silences) s.silenced = true;
        if (b == Behaviour::reads) {
            s.reader = id;
            s.reader_ends = end;
            s.to_take = pick(3);
            s.tears = s.to_take == 0 || pick(2) == 0;
        }
        // The child goes on beside the check, and the runner ends it before it can reach the
        // protocol: a line of output, nothing else.
        if (forks) {
            if (!s.silenced) e.output += forked_child_line;
            put(s, {start + (end - start) / 2, false, forked_child_line});
        }
        if (b == Behaviour::hangs) {
            s.halted = true;
            return;
        }
        // Four bytes of a reply's header, the rest never coming, written as the check ends;
        // the server then goes on with its reply and the checks queued.
        if (b == Behaviour::foreign) put(s, {end, true, std::string("\x03\0\0\0", 4)});
        if (pick(2) == 0) {
            const std::string more = "y" + std::to_string(id) + "\n";
            if (!s.silenced) e.output += more;
            put(s, {end, false, more});
        }
        if (b == Behaviour::crashes) {
            if (!s.silenced) e.output += "crash\n";
            put(s, {end, false, "crash\n"});
            s.death = end;
            s.ending = {.text = "terminated by signal SIGSEGV"};
            s.halted = true;
            return;
        }
        if (s.marking)
            put(s, {end, false,
                    std::string(reinterpret_cast<const char*>(mark_.data()), mark_.size())});
        vyra_protocol::RunResult result{.index = index,
                                        .failed = b == Behaviour::fails,
                                        .skipped = b == Behaviour::skips,
                                        .leaked = b == Behaviour::leaks,
                                        .error_count = b == Behaviour::leaks ? 1u : 0u};
        if (b == Behaviour::fails)
            result.error = vyra_protocol::ErrorName("E" + std::to_string(id));
        vyra_protocol::MemorySink sink;
        frame(s, sink);
        vyra_protocol::writeRunResult(sink, result, version_);
        s.free_at = writeOut(s, end, bytesText(sink.data));
    }

    // Writes stay in time order, those of one moment in the order written.
    static void put(Server& s, Write write) {
        if (!write.on_stdout && s.silenced) return;
        const auto after =
            std::upper_bound(s.writes.begin(), s.writes.end(), write.at,
                             [](Clock::time_point at, const Write& w) { return at < w.at; });
        s.writes.insert(after, std::move(write));
    }

    // A reply, now and then written in two parts, the second a moment later: the driver may
    // read it half. Returns when the server has written it all.
    Clock::time_point writeOut(Server& s, Clock::time_point at, const std::string& bytes) {
        const std::size_t cut = pick(3) == 0 ? pick(static_cast<std::uint32_t>(bytes.size())) : 0;
        if (cut > 0) put(s, {at, true, bytes.substr(0, cut)});
        const Clock::time_point done = at + std::chrono::milliseconds(cut > 0 ? pick(2) : 0);
        put(s, {done, true, bytes.substr(cut)});
        return done;
    }

    // Hands the state `bytes` in one to three pieces.
    template <class Give>
    void inPieces(const std::string& bytes, const Give& give) {
        std::size_t at = 0;
        for (std::uint32_t n = pick(3); n > 0 && at < bytes.size(); --n) {
            const std::size_t cut = at + pick(static_cast<std::uint32_t>(bytes.size() - at));
            give(bytes.substr(at, cut - at));
            at = cut;
        }
        give(bytes.substr(at));
    }

    std::string at() const { return std::to_string((now_ - origin_) / 1ms) + " ms: "; }

    Choices& choices_;
    vyra_protocol::OutputMark mark_{};
    std::size_t jobs_ = 1;
    std::uint32_t version_ = 2;
    Marks marks_ = Marks::served;
    bool sessions_ = false;
    std::vector<std::string> names_;
    std::optional<SchedulerState> state_;
    std::optional<RunLoop> loop_;
    std::vector<std::shared_ptr<Server>> servers_;
    std::vector<Execution> executions_;
    std::vector<Clock::time_point> killed_at_;  // by server serial: when it was ended
    std::vector<int> reported_;
    const Clock::time_point origin_ = Clock::time_point{} + 1h;
    Clock::time_point now_ = origin_;
    std::size_t steps_ = 0;
    std::ostringstream log_;
    std::string error_;
};

}  // namespace

std::string runScenario(Choices& choices) {
    return Simulation(choices).run();
}

}  // namespace scheduler_model
