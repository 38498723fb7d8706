// Steps a large batch of engine states on every core: the states are cut into disjoint slices,
// one per thread, and each thread calls stepBatch on its own slice. The library starts no thread
// and keeps no state, so the threads share nothing but the read-only D, J and projector, and the
// results are the bits one thread computes; the program checks that, and reports states per
// second for 1, 2 and all cores.
//
//   vyra_example_threads [states [steps]]     (defaults: 1,048,576 states, 20 steps)
//
// Exit status 0 when every thread count gave one thread's bits, 1 otherwise.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include <vyra_poler/vyra_poler.hpp>

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::PolerEngine;

struct Problem {
    PolerEngine engine = PolerEngine::initDefault();
    PGL4 D = engine.computeDissipator(PGL4::fromRowMajor({{{1.0, 0.0, 0.0, 0.0},
                                                           {0.2, 0.9, 0.0, 0.0},
                                                           {0.0, 0.1, 0.8, 0.0},
                                                           {0.1, 0.0, 0.3, 0.7}}}));
    PGL4 J = engine.computeResonanceMatrix(PGL4::fromRowMajor({{{0.0, 0.8, -0.3, 0.5},
                                                                {-0.1, 0.0, 0.6, -0.2},
                                                                {0.3, -0.6, 0.0, 0.9},
                                                                {-0.5, 0.2, -0.4, 0.0}}}));
    vyra_poler::Projector projector = engine.projector(J);
    double eta = 0.05, gamma = 0.3, mix = 0.5;
    std::vector<HomVec4> grad_F;

    // Steps states[first, first + count) `steps` times, in place.
    void run(std::span<HomVec4> states, std::size_t first, std::size_t steps) const {
        const std::span<const HomVec4> grad = std::span(grad_F).subspan(first, states.size());
        for (std::size_t s = 0; s < steps; ++s)
            engine.stepBatch(states, D, J, grad, projector, eta, gamma, mix, states);
    }
};

std::vector<HomVec4> initialStates(std::size_t n) {
    std::vector<HomVec4> states(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        states[i] = HomVec4{0.5 + t, 0.3 - t, 0.2 * t, 0.8}.normalize();
    }
    return states;
}

// Runs the problem on `threads` threads over disjoint slices (sizes differ by at most one, so
// slice boundaries fall anywhere, not only between blocks of four); seconds of wall time.
double runThreads(const Problem& problem, std::vector<HomVec4>& states, std::size_t steps,
                  unsigned threads) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::jthread> workers;
    const std::size_t n = states.size();
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t first = n * t / threads;
        const std::size_t last = n * (t + 1) / threads;
        workers.emplace_back([&problem, &states, first, last, steps] {
            problem.run(std::span(states).subspan(first, last - first), first, steps);
        });
    }
    workers.clear();  // joins
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::size_t{1} << 20;
    const std::size_t steps = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20;
    Problem problem;
    problem.grad_F.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        problem.grad_F[i] = HomVec4{0.01, -0.02, 0.03 * static_cast<double>(i % 7), -0.04};

    // The reference: the whole batch stepped by one call per step on this thread.
    std::vector<HomVec4> reference = initialStates(n);
    problem.run(reference, 0, steps);

    std::vector<unsigned> counts = {1, 2, std::max(1U, std::thread::hardware_concurrency())};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

    bool all_equal = true;
    std::printf("%zu states, %zu steps each\n", n, steps);
    for (const unsigned threads : counts) {
        std::vector<HomVec4> states = initialStates(n);
        const double seconds = runThreads(problem, states, steps, threads);
        const bool equal = std::memcmp(states.data(), reference.data(), n * sizeof(HomVec4)) == 0;
        all_equal = all_equal && equal;
        std::printf("%2u thread%s: %8.1f ms, %14.0f states/s, bits %s one thread's\n", threads,
                    threads == 1 ? " " : "s", seconds * 1e3,
                    static_cast<double>(n * steps) / seconds, equal ? "equal to" : "DIFFER FROM");
    }
    return all_equal ? 0 : 1;
}
