// vyra beside Eigen and glm: the same inputs, the same compiler flags, one process, so that the
// ratios hold even on a busy machine. Case names are "<operation>/<library>"; the Eigen and glm
// cases are built only when those libraries were found. Their inverse is a closed form (cofactors
// and one division), not an iteration.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "floor_bench.hpp"
#include "vyra_poler/vyra_poler.hpp"

#if VYRA_BENCH_EIGEN
#include <Eigen/Dense>
#endif
#if VYRA_BENCH_GLM
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#endif

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::PolerEngine;

// A reference, so this program measures the very matrix the other benchmarks use. The benchmarks
// below copy it into non-const locals before timing. benchmark::DoNotOptimize on a non-const
// variable makes the compiler assume the value may have changed, so the work on it is neither
// folded to a constant nor moved out of the loop.
const PGL4& kA = vyra_bench::kMatrix;
// Built during static initialization from kA, whose matrix is defined earlier through the header.
// The constants below depend on each other in the same way, so their order in this file matters.
const PGL4 kB = kA.transpose();
// Orthogonal, so that a long chain of products neither overflows nor dies out.
const PGL4 kRotation = PGL4::mul(
    vyra_kernel::pglRotateZ(0.3),
    PGL4::fromRowMajor({{{1, 0, 0, 0}, {0, 0.6, -0.8, 0}, {0, 0.8, 0.6, 0}, {0, 0, 0, 1}}}));
// Antisymmetric: each entry is minus its mirror across the diagonal, such as 0.8 at row 0, column
// 1 and -0.8 at row 1, column 0, and the diagonal is zero. An edit to one entry has to change its
// mirror too if that is to hold.
const PGL4 kJ = PGL4::fromRowMajor({{{0.0, 0.8, -0.3, 0.5},
                                     {-0.8, 0.0, 0.6, -0.2},
                                     {0.3, -0.6, 0.0, 0.9},
                                     {-0.5, 0.2, -0.9, 0.0}}});
// Not of unit length: the squares sum to 0.25 + 0.09 + 0.04 + 0.64 = 1.02, so normalizing it
// really changes the components.
const HomVec4 kP{0.5, 0.3, 0.2, 0.8};
// Its dot product with kP is -0.125 + 0.45 + 0.15 - 0.1 = 0.375, so the two are neither orthogonal
// nor parallel.
const HomVec4 kQ{-0.25, 1.5, 0.75, -0.125};
const HomVec4 kGrad{0.01, -0.02, 0.03, -0.04};
// The case names in kOperations and registerAll spell this number out, as in "dot_4096", so a new
// value needs new names there. As a power of two it also makes i / kBatch exact in a double.
constexpr std::size_t kBatch = 4096;
// The regularization handed to vyra's inverse and projector. The Eigen and glm cases add it to the
// diagonal themselves, once for the inverse and twice over for the projector.
constexpr double kDelta = 1e-10;
// Only the upper limit on the updates of the iterative inverse; the number that really ran is
// reported by inverseStepsRun.
constexpr std::uint32_t kInverseSteps = 15;

// The points depend only on the index, so every library and every run gets the same ones. Index 0
// gives (0.5, 0.3, 0, 0.8) and index 2048, where t is 0.5, gives (1.0, -0.2, 0.1, 0.8). The last
// component stays at 0.8, so no point comes near the zero vector and the early return for tiny
// norms in eigenFsDistance is not taken.
std::vector<HomVec4> batchPoints() {
    std::vector<HomVec4> points(kBatch);
    for (std::size_t i = 0; i < kBatch; ++i) {
        const double t = static_cast<double>(i) / kBatch;
        points[i] = HomVec4{0.5 + t, 0.3 - t, 0.2 * t, 0.8};
    }
    return points;
}

// ---- vyra ----

void vyraMul(benchmark::State& state) {
    // Copies that are not const, so that the two DoNotOptimize calls in the loop can mark them as
    // changed. Without that the product of two fixed matrices could be computed once, before the
    // loop.
    PGL4 a = kA, b = kB;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(PGL4::mul(a, b));
    }
}

// One vector path named, called out of line: what each path costs on its own.
template <vyra_kernel::detail::SimdPath path>
void vyraMulOnPath(benchmark::State& state) {
    // The path is fixed at compile time but the processor is known only at run time. Calling a
    // path the processor lacks could stop the whole program on an illegal instruction, so the case
    // is marked as skipped and returns before its loop.
    if (!vyra_kernel::detail::simdPathSupported(path)) {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    PGL4 a = kA, b = kB;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(vyra_kernel::detail::mulOn(path, a, b));
    }
}

// Each product takes the previous one as input, so successive iterations cannot overlap as they
// can in vyraMul: this shows latency where that one shows throughput. The right factor must stay
// orthogonal, because x is never reset and would otherwise grow or shrink over millions of
// iterations.
void vyraMulChain(benchmark::State& state) {
    PGL4 x = kA;
    const PGL4 r = kRotation;
    for (auto _ : state) {
        x = PGL4::mul(x, r);
        benchmark::DoNotOptimize(x);
    }
}

// The result is not fed back into v, so iterations are independent and the processor may overlap
// them.
void vyraApply(benchmark::State& state) {
    PGL4 m = kA;
    HomVec4 v = kP;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(m.apply(v));
    }
}

void vyraTranspose(benchmark::State& state) {
    PGL4 m = kA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.transpose());
    }
}

void vyraDet(benchmark::State& state) {
    PGL4 m = kA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.det());
    }
}

// The number of updates inverse(kDelta, kInverseSteps) makes on kA before it stops.
std::uint32_t inverseStepsRun() {
    // Compares the result at the full limit with the results at rising limits and returns the
    // first limit that already gives the same entries. If the iteration stops by itself after 7
    // updates, limits 1 to 6 give other matrices, 7 matches and 7 is returned. The full limit
    // needs no test of its own, since it equals itself; it is returned when nothing smaller
    // matches.
    const PGL4 last = kA.inverse(kDelta, kInverseSteps);
    for (std::uint32_t steps = 1; steps < kInverseSteps; ++steps) {
        if (kA.inverse(kDelta, steps).data == last.data) return steps;
    }
    return kInverseSteps;
}

void vyraInverse(benchmark::State& state) {
    PGL4 m = kA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.inverse(kDelta, kInverseSteps));
    }
    // Computed after the loop, so the extra inversions do not count in the measured time. The
    // counter lets the time be read per update as well as per inverse.
    state.counters["steps_run"] = inverseStepsRun();
}

void vyraNormalize(benchmark::State& state) {
    HomVec4 v = kP;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(v.normalize());
    }
}

void vyraDot(benchmark::State& state) {
    HomVec4 a = kP, b = kQ;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(HomVec4::dot(a, b));
    }
}

void vyraApplyBatch(benchmark::State& state) {
    // The result buffer is allocated before the loop, so no allocation is timed. Passing
    // results.data() to DoNotOptimize lets the pointer escape, and ClobberMemory then makes the
    // compiler treat the memory behind it as read, so the stores of every pass have to happen.
    PGL4 m = kA;
    const std::vector<HomVec4> points = batchPoints();
    std::vector<HomVec4> results(kBatch);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        vyra_kernel::applyBatch(m, points, results);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    // One iteration handles the whole batch, so the time shown is for 4096 points; the item count
    // adds a rate per point, to set against the single-call cases.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void vyraProjector(benchmark::State& state) {
    PGL4 jc = kA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jc);
        benchmark::DoNotOptimize(vyra_kernel::computeProjector(jc, kDelta));
    }
}

// ---- the engine: one state at a time, with the projector kept, and a batch of states ----

const PolerEngine kEngine = PolerEngine::initDefault();
// Needs kEngine to be built already, so it has to stay below it.
const PGL4 kD = kEngine.computeDissipator(kA);

// The new state goes back in as the next input, so the steps form a dependent chain. This overload
// takes the matrix jc itself; engineStepWithProjector runs the same step with a Projector made
// from the same matrix beforehand, and the gap between the two is what keeping the projector
// saves.
void engineStep(benchmark::State& state) {
    HomVec4 p = kP;
    PGL4 d = kD, j = kJ, jc = kA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(j);
        benchmark::DoNotOptimize(jc);
        p = kEngine.step(p, d, j, kGrad, jc, 0.01, 0.1, 0.1);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void engineStepWithProjector(benchmark::State& state) {
    HomVec4 p = kP;
    PGL4 d = kD, j = kJ;
    // Made once, outside the loop, so its cost is left out of the time per step.
    const vyra_poler::Projector projector = kEngine.projector(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(j);
        p = kEngine.step(p, d, j, kGrad, projector, 0.01, 0.1, 0.1);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void engineStepBatch(benchmark::State& state) {
    // Serves as both input and output of stepBatch, so each pass goes on from the states the last
    // one left and the call relies on stepBatch accepting the same storage for both.
    std::vector<HomVec4> states = batchPoints();
    // One copy of kGrad per state, so each state gets the gradient and step constants that the
    // single-step cases use.
    const std::vector<HomVec4> grads(kBatch, kGrad);
    PGL4 d = kD, j = kJ;
    const vyra_poler::Projector projector = kEngine.projector(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(j);
        kEngine.stepBatch(states, d, j, grads, projector, 0.01, 0.1, 0.1, states);
        benchmark::DoNotOptimize(states.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

// ---- many points, many matrices ----

std::vector<PGL4> batchMatrices() {
    std::vector<PGL4> matrices(kBatch);
    // Each matrix is kA with one entry raised, the entry cycling through all 16 positions. Index
    // 20, for example, adds 20 / 4096 = 0.0048828125 to entry 4, while index 0 adds nothing and
    // leaves kA itself.
    for (std::size_t i = 0; i < kBatch; ++i) {
        matrices[i] = kA;
        matrices[i].data[i % 16] = matrices[i].data[i % 16] + static_cast<double>(i) / kBatch;
    }
    return matrices;
}

// Runs one pass over the batch per iteration; the results are kept.
template <class F>
void perBatch(benchmark::State& state, F pass) {
    // The pass has to hand its result pointer to DoNotOptimize itself, as the callers do; the
    // clobber here covers only memory the compiler believes others can reach.
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void vyraDotBatch(benchmark::State& state) {
    const std::vector<HomVec4> points = batchPoints();
    std::vector<double> results(kBatch);
    HomVec4 b = kQ;
    perBatch(state, [&] {
        benchmark::DoNotOptimize(b);
        vyra_kernel::dotBatch(points, b, results);
        benchmark::DoNotOptimize(results.data());
    });
}

void vyraNormalizeBatch(benchmark::State& state) {
    const std::vector<HomVec4> points = batchPoints();
    std::vector<HomVec4> results(kBatch);
    perBatch(state, [&] {
        vyra_kernel::normalizeBatch(points, results);
        benchmark::DoNotOptimize(results.data());
    });
}

void vyraFsDistanceBatch(benchmark::State& state) {
    const std::vector<HomVec4> points = batchPoints();
    std::vector<double> results(kBatch);
    HomVec4 b = kQ;
    perBatch(state, [&] {
        benchmark::DoNotOptimize(b);
        vyra_kernel::fsDistanceBatch(points, b, results);
        benchmark::DoNotOptimize(results.data());
    });
}

// fsDistance one call at a time, on the batch's points in turn.
void vyraFsDistance(benchmark::State& state) {
    // The points are built before timing, and the index wraps at the end of the batch, so any
    // number of iterations stays within the vector. Stepping through the points keeps the arc
    // cosine from seeing one argument over and over.
    const std::vector<HomVec4> points = batchPoints();
    HomVec4 b = kQ;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(vyra_kernel::fsDistance(points[i], b));
        i = (i + 1) % kBatch;
    }
}

// std::acos is overloaded for several types; this wrapper is one plain function with exactly the
// signature that the template parameters below ask for.
double libmAcos(double x) {
    return std::acos(x);
}

// An arc cosine alone, on the normalised dot products fsDistance takes it of: the C library's,
// or vyra's crAcos (fsDistanceBatch less its norms and dot products).
template <double (*acos)(double)>
void acosOfDots(benchmark::State& state) {
    const std::vector<HomVec4> points = batchPoints();
    std::vector<double> cosines(kBatch), results(kBatch);
    for (std::size_t i = 0; i < kBatch; ++i) {
        // Prepared outside the timed pass, so only the arc cosine is measured. For point 0 the dot
        // product is 0.225 and the norms are about 0.990 and 1.700, which gives a cosine of about
        // 0.134.
        const double d = std::fabs(HomVec4::dot(points[i], kQ)) / (points[i].norm() * kQ.norm());
        // Rounding can lift the quotient of nearly parallel vectors slightly above 1, where the
        // arc cosine is NaN; capping it at 1 gives an angle of 0 instead.
        cosines[i] = d < 1.0 ? d : 1.0;
    }
    perBatch(state, [&] {
        benchmark::DoNotOptimize(cosines.data());
        for (std::size_t i = 0; i < kBatch; ++i)
            results[i] = acos(cosines[i]);
        benchmark::DoNotOptimize(results.data());
    });
}

void vyraMulBatch(benchmark::State& state) {
    const std::vector<PGL4> matrices = batchMatrices();
    std::vector<PGL4> results(kBatch);
    // One right factor for the whole batch, the same kRotation that eigenMulBatch multiplies by.
    PGL4 m = kRotation;
    perBatch(state, [&] {
        benchmark::DoNotOptimize(m);
        vyra_kernel::mulBatch(matrices, m, results);
        benchmark::DoNotOptimize(results.data());
    });
}

#if VYRA_BENCH_EIGEN
using Eigen::Matrix4d;
using Eigen::Vector4d;

// Map reads the 16 numbers column by column, Eigen's default order, so the copy is the same matrix
// only while PGL4 stores its entries in that order. The return type makes a real copy, so nothing
// refers to m afterwards.
Matrix4d eigenOf(const PGL4& m) {
    return Eigen::Map<const Matrix4d>(m.data.data());
}
Vector4d eigenOf(HomVec4 v) {
    return Vector4d(v.x, v.y, v.z, v.w);
}

void eigenMul(benchmark::State& state) {
    Matrix4d a = eigenOf(kA), b = eigenOf(kB);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        // In Eigen a * b is only an expression until it is assigned. Storing it in a Matrix4d
        // forces the arithmetic; handing the bare expression to DoNotOptimize could leave the
        // product uncomputed.
        Matrix4d c = a * b;
        benchmark::DoNotOptimize(c);
    }
}

void eigenMulChain(benchmark::State& state) {
    Matrix4d x = eigenOf(kA);
    const Matrix4d r = eigenOf(kRotation);
    for (auto _ : state) {
        // x stands on both sides, so eval() forms the whole product in a temporary first and no
        // entry is overwritten while it is still needed.
        x = (x * r).eval();
        benchmark::DoNotOptimize(x);
    }
}

void eigenApply(benchmark::State& state) {
    Matrix4d m = eigenOf(kA);
    Vector4d v = eigenOf(kP);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        Vector4d r = m * v;
        benchmark::DoNotOptimize(r);
    }
}

void eigenTranspose(benchmark::State& state) {
    Matrix4d m = eigenOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        Matrix4d t = m.transpose();
        benchmark::DoNotOptimize(t);
    }
}

void eigenDet(benchmark::State& state) {
    Matrix4d m = eigenOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.determinant());
    }
}

void eigenInverse(benchmark::State& state) {
    Matrix4d m = eigenOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        // The shift touches only the diagonal, so 1.7 becomes 1.7000000001. The inverse then takes
        // one direct computation, whose cost does not depend on kInverseSteps.
        Matrix4d inv = (m + kDelta * Matrix4d::Identity()).inverse();
        benchmark::DoNotOptimize(inv);
    }
}

void eigenNormalize(benchmark::State& state) {
    Vector4d v = eigenOf(kP);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        Vector4d n = v.normalized();
        benchmark::DoNotOptimize(n);
    }
}

void eigenDot(benchmark::State& state) {
    Vector4d a = eigenOf(kP), b = eigenOf(kQ);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(a.dot(b));
    }
}

// Eigen's own batch form: one 4 x N product.
void eigenApplyBatch(benchmark::State& state) {
    Matrix4d m = eigenOf(kA);
    // One point per column, so with Eigen's column order the four components of a point lie next
    // to each other in memory.
    Eigen::Matrix<double, 4, Eigen::Dynamic> points(4, kBatch), results(4, kBatch);
    const std::vector<HomVec4> source = batchPoints();
    for (std::size_t i = 0; i < kBatch; ++i)
        points.col(static_cast<Eigen::Index>(i)) = eigenOf(source[i]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        // noalias() lets Eigen write straight into results without a temporary. That is valid only
        // because results shares no storage with m or points.
        results.noalias() = m * points;
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

// I - Jc^T (Jc Jc^T + 2 delta I)^-1 Jc with the closed-form inverse.
void eigenProjector(benchmark::State& state) {
    Matrix4d jc = eigenOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(jc);
        // The product of jc with its transpose has no negative eigenvalues, and adding 2e-10 to
        // the diagonal makes them all positive in exact arithmetic, so the inverse exists even for
        // a singular jc. Declaring it as Matrix4d evaluates it once, before the inversion.
        const Matrix4d inner = jc * jc.transpose() + 2 * kDelta * Matrix4d::Identity();
        Matrix4d pi = Matrix4d::Identity() - jc.transpose() * inner.inverse() * jc;
        benchmark::DoNotOptimize(pi);
    }
}

// Eigen's loops of the same operations over the same points, kept in a 4 x N matrix.
Eigen::Matrix<double, 4, Eigen::Dynamic> eigenPoints() {
    Eigen::Matrix<double, 4, Eigen::Dynamic> points(4, kBatch);
    const std::vector<HomVec4> source = batchPoints();
    for (std::size_t i = 0; i < kBatch; ++i)
        points.col(static_cast<Eigen::Index>(i)) = eigenOf(source[i]);
    return points;
}

void eigenDotBatch(benchmark::State& state) {
    // Converted before timing, so the pass measures Eigen on its own storage and not the copying
    // from HomVec4.
    const Eigen::Matrix<double, 4, Eigen::Dynamic> points = eigenPoints();
    std::vector<double> results(kBatch);
    Vector4d b = eigenOf(kQ);
    perBatch(state, [&] {
        benchmark::DoNotOptimize(b);
        for (std::size_t i = 0; i < kBatch; ++i)
            results[i] = points.col(static_cast<Eigen::Index>(i)).dot(b);
        benchmark::DoNotOptimize(results.data());
    });
}

void eigenNormalizeBatch(benchmark::State& state) {
    const Eigen::Matrix<double, 4, Eigen::Dynamic> points = eigenPoints();
    Eigen::Matrix<double, 4, Eigen::Dynamic> results(4, kBatch);
    perBatch(state, [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
            const auto col = static_cast<Eigen::Index>(i);
            // Source and destination are different matrices, so every pass normalizes the same
            // original points and never its own earlier output.
            results.col(col) = points.col(col).normalized();
        }
        benchmark::DoNotOptimize(results.data());
    });
}

// fsDistance written with Eigen: the norms, the dot product and the C library's acos, or with
// vyra's crAcos in its place (the variant that tells the arc cosine's share of the difference
// from the norms' and the dot product's).
template <double (*acos)(double) = libmAcos, class Column>
double eigenFsDistance(const Column& a, const Vector4d& b, double norm_b) {
    const double norm_a = a.norm();
    // A vector this short has no usable direction, and a zero norm would make the quotient below 0
    // / 0. Such a pair counts as distance 0.
    if (norm_a < 1e-15 || norm_b < 1e-15) return 0.0;
    // The absolute value and the division by both norms make the result independent of sign and
    // scale: a and -2a are at distance 0. With the cap below, the angle lies between 0 and a
    // quarter turn.
    const double d = std::fabs(a.dot(b)) / (norm_a * norm_b);
    return acos(d < 1.0 ? d : 1.0);
}

template <double (*acos)(double) = libmAcos>
void eigenFsDistanceBatch(benchmark::State& state) {
    const Eigen::Matrix<double, 4, Eigen::Dynamic> points = eigenPoints();
    std::vector<double> results(kBatch);
    Vector4d b = eigenOf(kQ);
    perBatch(state, [&] {
        benchmark::DoNotOptimize(b);
        // Taken once per pass and shared by all 4096 points. It has to stay inside the pass, after
        // DoNotOptimize(b), or its cost would drop out of the measurement.
        const double norm_b = b.norm();
        for (std::size_t i = 0; i < kBatch; ++i)
            results[i] = eigenFsDistance<acos>(points.col(static_cast<Eigen::Index>(i)), b, norm_b);
        benchmark::DoNotOptimize(results.data());
    });
}

// One call at a time, as vyraFsDistance.
template <double (*acos)(double) = libmAcos>
void eigenFsDistanceOne(benchmark::State& state) {
    // Here the norm of b is computed again on every call, since a single distance has no earlier
    // one to reuse; that is the main difference from the batch form.
    const Eigen::Matrix<double, 4, Eigen::Dynamic> points = eigenPoints();
    Vector4d b = eigenOf(kQ);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(
            eigenFsDistance<acos>(points.col(static_cast<Eigen::Index>(i)), b, b.norm()));
        i = (i + 1) % kBatch;
    }
}

void eigenMulBatch(benchmark::State& state) {
    // Matrix4d can need stricter alignment than a plain allocation gives. A std::vector with the
    // default allocator is enough here because C++17, which the inline variable in
    // bench_inputs.hpp already requires, honours the alignment of its elements.
    std::vector<Matrix4d> matrices(kBatch), results(kBatch);
    const std::vector<PGL4> source = batchMatrices();
    for (std::size_t i = 0; i < kBatch; ++i)
        matrices[i] = eigenOf(source[i]);
    Matrix4d m = eigenOf(kRotation);
    perBatch(state, [&] {
        benchmark::DoNotOptimize(m);
        for (std::size_t i = 0; i < kBatch; ++i)
            results[i].noalias() = matrices[i] * m;
        benchmark::DoNotOptimize(results.data());
    });
}
#endif

#if VYRA_BENCH_GLM
// make_mat4 also reads column by column, so this rests on the same storage order of PGL4 as the
// Eigen conversion.
glm::dmat4 glmOf(const PGL4& m) {
    return glm::make_mat4(m.data.data());
}
glm::dvec4 glmOf(HomVec4 v) {
    return glm::dvec4(v.x, v.y, v.z, v.w);
}

void glmMul(benchmark::State& state) {
    glm::dmat4 a = glmOf(kA), b = glmOf(kB);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        // glm computes the product at once, so the named variable only gives DoNotOptimize a value
        // to hold; c is not used again.
        glm::dmat4 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}

void glmMulChain(benchmark::State& state) {
    glm::dmat4 x = glmOf(kA);
    const glm::dmat4 r = glmOf(kRotation);
    for (auto _ : state) {
        x = x * r;
        benchmark::DoNotOptimize(x);
    }
}

void glmApply(benchmark::State& state) {
    glm::dmat4 m = glmOf(kA);
    glm::dvec4 v = glmOf(kP);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        glm::dvec4 r = m * v;
        benchmark::DoNotOptimize(r);
    }
}

void glmTranspose(benchmark::State& state) {
    glm::dmat4 m = glmOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        glm::dmat4 t = glm::transpose(m);
        benchmark::DoNotOptimize(t);
    }
}

void glmDet(benchmark::State& state) {
    glm::dmat4 m = glmOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(glm::determinant(m));
    }
}

void glmInverse(benchmark::State& state) {
    glm::dmat4 m = glmOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        // A glm matrix built from one number has it on the diagonal and zeros elsewhere, so this
        // adds kDelta times the identity and not kDelta to every entry.
        glm::dmat4 inv = glm::inverse(m + glm::dmat4(kDelta));
        benchmark::DoNotOptimize(inv);
    }
}

void glmNormalize(benchmark::State& state) {
    glm::dvec4 v = glmOf(kP);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        glm::dvec4 n = glm::normalize(v);
        benchmark::DoNotOptimize(n);
    }
}

void glmDot(benchmark::State& state) {
    glm::dvec4 a = glmOf(kP), b = glmOf(kQ);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(glm::dot(a, b));
    }
}

void glmApplyBatch(benchmark::State& state) {
    glm::dmat4 m = glmOf(kA);
    // points starts empty and grows by push_back, while results gets its full size at once because
    // the timed loop writes it by index.
    std::vector<glm::dvec4> points, results(kBatch);
    for (const HomVec4& p : batchPoints())
        points.push_back(glmOf(p));
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        // A plain loop over single products, while eigenApplyBatch hands the whole batch to one
        // matrix product.
        for (std::size_t i = 0; i < kBatch; ++i)
            results[i] = m * points[i];
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void glmProjector(benchmark::State& state) {
    glm::dmat4 jc = glmOf(kA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(jc);
        const glm::dmat4 jct = glm::transpose(jc);
        const glm::dmat4 inner = jc * jct + glm::dmat4(2 * kDelta);
        // Evaluated from left to right, which makes two more matrix products after the one in
        // inner. jct is kept in a variable because it is used twice.
        glm::dmat4 pi = glm::dmat4(1.0) - jct * glm::inverse(inner) * jc;
        benchmark::DoNotOptimize(pi);
    }
}
#endif

using Case = void (*)(benchmark::State&);
// One row of the comparison: the name that starts the case names, and one function per library.
// vyra must be set, since registerAll registers it without a test; a null eigen or glm means that
// there is no such case.
struct Operation {
    const char* name;
    Case vyra;
    Case eigen;
    Case glm;
};

#if VYRA_BENCH_EIGEN
// In a build without the library the macro drops its argument, so the table can name functions
// that were never declared there. The argument must not contain a bare comma, which the
// preprocessor would take as the start of a second argument.
#define VYRA_EIGEN(f) f
#else
#define VYRA_EIGEN(f) nullptr
#endif
#if VYRA_BENCH_GLM
#define VYRA_GLM(f) f
#else
#define VYRA_GLM(f) nullptr
#endif

// Registered operation by operation, so that the libraries of one operation run back to back.
const Operation kOperations[] = {
    {"mul", vyraMul, VYRA_EIGEN(eigenMul), VYRA_GLM(glmMul)},
    {"mul_sse2_path", vyraMulOnPath<vyra_kernel::detail::SimdPath::baseline>, nullptr, nullptr},
    {"mul_avx2_path", vyraMulOnPath<vyra_kernel::detail::SimdPath::avx2>, nullptr, nullptr},
    {"mul_chain", vyraMulChain, VYRA_EIGEN(eigenMulChain), VYRA_GLM(glmMulChain)},
    {"apply", vyraApply, VYRA_EIGEN(eigenApply), VYRA_GLM(glmApply)},
    {"transpose", vyraTranspose, VYRA_EIGEN(eigenTranspose), VYRA_GLM(glmTranspose)},
    {"det", vyraDet, VYRA_EIGEN(eigenDet), VYRA_GLM(glmDet)},
    {"inverse", vyraInverse, VYRA_EIGEN(eigenInverse), VYRA_GLM(glmInverse)},
    {"normalize", vyraNormalize, VYRA_EIGEN(eigenNormalize), VYRA_GLM(glmNormalize)},
    {"dot", vyraDot, VYRA_EIGEN(eigenDot), VYRA_GLM(glmDot)},
    {"apply_4096", vyraApplyBatch, VYRA_EIGEN(eigenApplyBatch), VYRA_GLM(glmApplyBatch)},
    {"dot_4096", vyraDotBatch, VYRA_EIGEN(eigenDotBatch), nullptr},
    {"normalize_4096", vyraNormalizeBatch, VYRA_EIGEN(eigenNormalizeBatch), nullptr},
    {"fs_distance", vyraFsDistance, VYRA_EIGEN(eigenFsDistanceOne<>), nullptr},
    {"fs_distance_4096", vyraFsDistanceBatch, VYRA_EIGEN(eigenFsDistanceBatch<>), nullptr},
    {"mul_by_one_4096", vyraMulBatch, VYRA_EIGEN(eigenMulBatch), nullptr},
    {"projector", vyraProjector, VYRA_EIGEN(eigenProjector), VYRA_GLM(glmProjector)},
    {"engine_step", engineStep, nullptr, nullptr},
    {"engine_step_with_projector", engineStepWithProjector, nullptr, nullptr},
    {"engine_step_batch_4096", engineStepBatch, nullptr, nullptr},
};

// Turns each row into up to three cases, such as "mul/vyra", "mul/eigen" and "mul/glm". The
// temporary name strings may die after each call because the benchmark library keeps its own copy.
// The arc cosine variants are added by hand after the table, since they fit none of its three
// columns.
void registerAll() {
    for (const Operation& op : kOperations) {
        const std::string name = op.name;
        benchmark::RegisterBenchmark((name + "/vyra").c_str(), op.vyra);
        if (op.eigen) benchmark::RegisterBenchmark((name + "/eigen").c_str(), op.eigen);
        if (op.glm) benchmark::RegisterBenchmark((name + "/glm").c_str(), op.glm);
    }
    benchmark::RegisterBenchmark("fs_distance_4096/libm_acos", acosOfDots<libmAcos>);
    benchmark::RegisterBenchmark("fs_distance_4096/vyra_acos", acosOfDots<vyra_kernel::crAcos>);
#if VYRA_BENCH_EIGEN
    benchmark::RegisterBenchmark("fs_distance/eigen_with_cr_acos",
                                 eigenFsDistanceOne<vyra_kernel::crAcos>);
    benchmark::RegisterBenchmark("fs_distance_4096/eigen_with_cr_acos",
                                 eigenFsDistanceBatch<vyra_kernel::crAcos>);
#endif
}

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the context entries and the cases are added
// by calls. Both have to come before RunSpecifiedBenchmarks, which prints the context and picks
// its cases from those registered by then.
int main(int argc, char** argv) {
    benchmark::AddCustomContext("compiler", __VERSION__);
    benchmark::AddCustomContext("flags", VYRA_BENCH_FLAGS);
    // Which vector width this program's inline bodies and the library's dispatched ones use.
    benchmark::AddCustomContext("inline_width", VYRA_FP_FENCED ? "avx" : "sse2");
    // Asked at run time, while inline_width above is fixed when this program is compiled, so one
    // run can report different widths for the two.
    benchmark::AddCustomContext(
        "library_path", vyra_kernel::detail::activeSimdPath() == vyra_kernel::detail::SimdPath::avx2
                            ? "avx2"
                            : "sse2");
#if VYRA_BENCH_EIGEN
    benchmark::AddCustomContext("eigen", std::to_string(EIGEN_WORLD_VERSION) + "." +
                                             std::to_string(EIGEN_MAJOR_VERSION) + "." +
                                             std::to_string(EIGEN_MINOR_VERSION));
#endif
#if VYRA_BENCH_GLM
    benchmark::AddCustomContext("glm", std::to_string(GLM_VERSION));
#endif
    registerAll();
    // Registered last, so with the default order the processor's own limits are measured after the
    // comparisons, in the same process.
    vyra_bench::registerFloorCases();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; whatever is left is reported and ends the
    // program, so a mistyped option does not start a long run with the wrong settings.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
