// Every library operation, the batch forms included, runs without one call of the global
// operator new. This program replaces all of its forms with counting ones; the count is read
// around each operation only, so the test framework's own allocations do not show.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "vyra_poler/vyra_poler.hpp"

namespace {
// Initialised to a constant, so it is already valid when static initialisers in other places
// allocate before main. It is a plain integer without synchronisation, and the tests read it on
// the thread that runs the operation.
std::size_t g_allocations = 0;

// Shared by the replaced operators new. It counts the request first, even if the allocation then
// fails, and reports failure by returning null, which leaves it to the caller to throw or to pass
// the null on.
void* counted(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    ++g_allocations;
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 40 bytes at alignment 32 become (40 + 31) / 32 * 32 = 64.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    // Ordinary alignments go to malloc, which already satisfies them. There a request for zero
    // bytes becomes one byte, because malloc(0) may return null and the callers would take that
    // for exhausted memory.
    void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, rounded)
                                                    : std::malloc(size == 0 ? 1 : size);
    return p;
}

// Out of line, so that the compiler never sees free() meet a pointer from operator new.
[[gnu::noinline]] void release(void* p) {
    // free accepts blocks from both malloc and aligned_alloc, and also null, so the operators
    // delete below can all end here whatever form of new made the block.
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Forwards to the scalar form instead of calling counted itself, so an array allocation counts
    // once and throws in the same way.
    return operator new(size);
}
// The language picks this form for types whose alignment exceeds the default one for new. Without
// it such allocations would bypass the counter.
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = counted(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
}
// The nothrow forms hand a null from counted straight to the caller and must not throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
// Replaced together with new, since memory from malloc must go back through free. Releases are not
// counted.
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The size and alignment passed to this and the following forms are ignored, as free needs only
// the pointer.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}

namespace {

using namespace vyra_kernel;
using vyra_poler::EndogenousFlow;
using vyra_poler::PolerEngine;
using vyra_poler::VyraNode;
using vyra_poler::Z2ZGuard;

// Volatile sinks keep every result alive without allocating.
volatile double g_sink = 0.0;
// A write to a volatile is observable behaviour, so the computation behind the value cannot be
// dropped. Results of type bool or integer convert to double and land here too.
void keep(double v) {
    g_sink = v;
}
// Adds all four components so that each of them is needed.
void keep(HomVec4 v) {
    g_sink = v.x + v.y + v.z + v.w;
}
void keep(const PGL4& m) {
    g_sink = m.data[0] + m.data[15];
}

// One library call to measure, with the name that appears in the failure message. Calling a stored
// std::function does not allocate, though creating one may.
struct Operation {
    const char* name;
    std::function<void()> run;
};

TEST(NoAllocation, EveryLibraryOperation) {
    const HomVec4 p = HomVec4::init(0.5, 0.3, 0.2, 0.8);
    const HomVec4 q = HomVec4::fromCartesian(1.0, -2.0, 0.5);
    const PGL4 a = PGL4::fromRowMajor({{{1.7, -0.4, 0.25, 3.1},
                                        {0.6, 2.3, -1.9, 0.05},
                                        {-0.8, 0.7, 1.45, -2.2},
                                        {0.3, -1.6, 0.9, 0.85}}});
    const PolerEngine engine = PolerEngine::initDefault();
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    const Z2ZGuard guard = Z2ZGuard::init();
    // Made before counting: the caller owns the memory of a batch.
    std::vector<HomVec4> points(4099, p), results(4099), grads(4099, q);
    // Built once here for the step and batch entries that take a finished projector. Building one
    // is measured separately in the PolerEngine entry.
    const vyra_poler::Projector projector = engine.projector(a);

    // The whole table exists before the first count is read, so whatever the vector and its
    // std::function objects allocate stays outside the measurement. The lambdas capture by
    // reference and rely on the locals above outliving the loop below.
    const std::vector<Operation> operations = {
        {"HomVec4::init", [&] { keep(HomVec4::init(1, 2, 3, 4)); }},
        {"HomVec4::fromCartesian", [&] { keep(HomVec4::fromCartesian(1, 2, 3)); }},
        {"HomVec4::cartesian3", [&] { keep(p.cartesian3()[0]); }},
        {"HomVec4::norm", [&] { keep(p.norm()); }},
        {"HomVec4::normalize", [&] { keep(p.normalize()); }},
        {"HomVec4::dot", [&] { keep(HomVec4::dot(p, q)); }},
        {"HomVec4::isSamePoint", [&] { keep(HomVec4::isSamePoint(p, q, 1e-8)); }},
        {"HomVec4::isAntipodalTo", [&] { keep(HomVec4::isAntipodalTo(p, q, 1e-8)); }},
        {"HomVec4::pickBestCard", [&] { keep(static_cast<double>(p.pickBestCard())); }},
        {"fsDistance", [&] { keep(fsDistance(p, q)); }},
        {"wFromDistance", [&] { keep(wFromDistance(1000.0, 5838400.0)); }},
        {"sFromW", [&] { keep(sFromW(0.9, 5838400.0)); }},
        {"cordicInvSqrt", [&] { keep(cordicInvSqrt(2.0)); }},
        {"f32x4 simdDot4 simdNormalize3",
         [&] {
             const F32x4 v = f32x4(1, 2, 3, 4);
             keep(simdDot4(v, simdNormalize3(v)));
         }},
        {"PGL4::init identity fromRowMajor",
         [&] {
             keep(PGL4::init(a.data));
             keep(PGL4::identity());
         }},
        {"PGL4::get set",
         [&] {
             PGL4 m = a;
             m.set(1, 2, m.get(2, 1));
             keep(m);
         }},
        {"PGL4::apply", [&] { keep(a.apply(p)); }},
        {"PGL4::mul", [&] { keep(PGL4::mul(a, a)); }},
        {"PGL4::transpose", [&] { keep(a.transpose()); }},
        {"PGL4::det", [&] { keep(a.det()); }},
        {"PGL4::normalizeDet", [&] { keep(a.normalizeDet()); }},
        {"PGL4::inverse", [&] { keep(a.inverse(1e-10, 15)); }},
        {"pglTranslate pglScale pglRotateZ",
         [&] {
             keep(pglTranslate(1, 2, 3));
             keep(pglScale(1, 2, 3));
             keep(pglRotateZ(0.5));
         }},
        {"computeResonance", [&] { keep(computeResonance(a)); }},
        {"computeProjector", [&] { keep(computeProjector(a, 1e-10)); }},
        {"deformedTensorProduct", [&] { keep(deformedTensorProduct(a, a, 0.5)); }},
        {"applyBatch", [&] { applyBatch(a, points, results); }},
        {"Z2ZGuard",
         [&] {
             const Z2ZGuard g = Z2ZGuard::init();
             keep(g.verify());
             keep(g.classify(-3));
             keep(g.apply(p, 1));
             keep(g.isForeign(7));
             keep(g.antiviruses(5, 4096).topological);
             keep(guard.apply(q, 0));
         }},
        {"VyraNode",
         [&] {
             const VyraNode node = VyraNode::init(p);
             keep(node.position());
             keep(node.wCoordinate());
         }},
        {"EndogenousFlow",
         [&] {
             VyraNode node = VyraNode::init(p);
             keep(flow.flowMatrix(0.01));
             flow.step(node, 0.01);
             flow.traversePi1(node, 2);
             keep(node.position());
             keep(EndogenousFlow::initDefault().omega);
         }},
        {"PolerEngine",
         [&] {
             keep(engine.computeDissipator(a));
             keep(engine.computeResonanceMatrix(a));
             keep(engine.step(p, a, a, q, a, 0.01, 0.1, 0.1));
             keep(engine.stepSimple(p, a, a, 0.01, 0.1, 0.1));
             keep(engine.projector(a).pi_lambda);
             keep(engine.step(p, a, a, q, projector, 0.01, 0.1, 0.1));
         }},
        {"PolerEngine::stepBatch",
         [&] { engine.stepBatch(points, a, a, grads, projector, 0.01, 0.1, 0.1, results); }},
    };

    for (const Operation& op : operations) {
        // The count is read afresh for each entry, so one operation that allocates does not make
        // the later ones fail as well. The comparison runs before any failure message is
        // assembled, and the text of that message cannot disturb it.
        const std::size_t before = g_allocations;
        op.run();
        EXPECT_EQ(before, g_allocations) << op.name << " allocated";
    }
}

// The counter itself works: otherwise the test above would pass for the wrong reason.
TEST(NoAllocation, CounterSeesAnAllocation) {
    const std::size_t before = g_allocations;
    // Through a volatile pointer, so that the allocation cannot be optimised away.
    std::array<double, 4>* volatile box = new std::array<double, 4>{};
    keep((*box)[0]);
    delete box;
    // Exactly one more: the array is a single plain new, and the delete in between leaves the
    // count alone.
    EXPECT_EQ(before + 1, g_allocations);
}

}  // namespace
