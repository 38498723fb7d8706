// Prints one line per library operation: its name and two 64-bit FNV-1a digests of the bits
// of every result over a fixed set of inputs (signed zeros, infinities, NaN, subnormals, huge
// and tiny values, and a few thousand pseudo-random ones). The first digest takes every bit;
// the second takes every NaN as the same value, because the sign and payload of a NaN result
// depend on operand order, which each compiler may choose for a commutative operation (x86
// passes on the first operand's NaN). Programs using one library build must agree on the
// first; differently compiled library builds agree on the second.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <vyra_poler/vyra_poler.hpp>

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

using Limits = std::numeric_limits<double>;

// The bits of a value as another type of its size. Not std::bit_cast: this program is built as
// a consumer with emscripten 3.1.6 too, whose libc++ 13 lacks it.
template <class To, class From>
To bitsAs(const From& from) {
    // With a larger To, memcpy would read past the end of from; with a smaller one it would
    // silently drop bytes.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    // Copying the bytes is defined behaviour, whereas reading through a cast pointer would break
    // the aliasing rules. The bits arrive unchanged, so NaN payloads and the sign of zero survive.
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// Keeps two running hashes over the same series of values. Each overload of add reduces its
// argument to 64-bit words and ends in addBits. The hashes are chained, so the order of the add
// calls is part of the result: reordering a loop in main changes the digests even when every value
// stays the same.
class Digest {
public:
    void add(std::uint64_t bits) { addBits(bits, bits); }
    void add(double v) {
        const std::uint64_t bits = bitsAs<std::uint64_t>(v);
        // Only a NaN differs from itself, so v != v picks it out. The exact hash still gets the
        // original bits, while the other gets one fixed quiet NaN pattern.
        addBits(bits, v != v ? 0x7ff8000000000000u : bits);
    }
    void add(float v) {
        const std::uint64_t bits = bitsAs<std::uint32_t>(v);
        addBits(bits, v != v ? 0x7fc00000u : bits);
    }
    // The explicit conversion selects the integer overload; passing v on as it is would call this
    // function again without end.
    void add(bool v) { add(std::uint64_t{v}); }
    void add(HomVec4 v) {
        add(v.x);
        add(v.y);
        add(v.z);
        add(v.w);
    }
    void add(const PGL4& m) {
        for (const double e : m.data)
            add(e);
    }
    void add(vyra_kernel::F32x4 v) {
        for (int i = 0; i < 4; ++i)
            add(float{v[i]});
    }
    std::uint64_t exact() const { return exact_; }
    std::uint64_t nanAgnostic() const { return nan_agnostic_; }

private:
    // FNV-1a takes the xor before the multiplication, and the multiplication wraps modulo 2^64.
    // Bytes are picked by shifting, lowest first, rather than read from memory, so the hash does
    // not depend on the machine's byte order.
    static void mix(std::uint64_t& hash, std::uint64_t bits) {
        for (int i = 0; i < 8; ++i) {
            hash = (hash ^ ((bits >> (8 * i)) & 0xffu)) * 0x100000001b3u;
        }
    }
    // Both hashes start from the same value and take the same number of bytes, so they stay equal
    // until the first NaN whose bits differ from the fixed pattern.
    void addBits(std::uint64_t exact, std::uint64_t nan_agnostic) {
        mix(exact_, exact);
        mix(nan_agnostic_, nan_agnostic);
    }

    std::uint64_t exact_ = 0xcbf29ce484222325u;
    std::uint64_t nan_agnostic_ = 0xcbf29ce484222325u;
};

// splitmix64: the same sequence on every platform.
class Sequence {
public:
    std::uint64_t next() {
        // Unsigned arithmetic wraps by definition, here and in the multiplications below, which
        // keeps the sequence identical across compilers.
        state_ += 0x9e3779b97f4a7c15u;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // Magnitudes from 2^-40 to 2^40, either sign: the ordinary range of the library.
    double ordinary() {
        const std::uint64_t r = next();
        // The top byte, 0 to 255, is reduced to 0 to 80 and gives a biased exponent from 983 to
        // 1063. It never reaches 0 or 2047, so the result is always finite and normal. For a top
        // byte of 200, 200 % 81 = 38 and the exponent is 1021, a factor of 2^-2.
        const std::uint64_t exponent = 1023 - 40 + (r >> 56) % 81;
        // The mask keeps the sign bit and the 52 fraction bits and clears the exponent field,
        // ready for the new exponent to be put in.
        return bitsAs<double>((r & 0x800fffffffffffffu) | (exponent << 52));
    }
    // Any bit pattern: NaNs with payloads, infinities, subnormals, the extremes.
    double anyBits() { return bitsAs<double>(next()); }

private:
    std::uint64_t state_ = 20261215;
};

// The shared source of inputs: points and matrices are cut out of this list, and many reports
// index it directly. Adding or removing a value shifts everything after it and so changes nearly
// every digest.
std::vector<double> scalars() {
    std::vector<double> values = {
        0.0,
        -0.0,
        Limits::infinity(),
        -Limits::infinity(),
        Limits::quiet_NaN(),
        -Limits::quiet_NaN(),
        Limits::denorm_min(),
        -Limits::denorm_min(),
        3 * Limits::denorm_min(),
        Limits::min(),
        -Limits::min(),
        Limits::min() / 3,
        Limits::max(),
        -Limits::max(),
        Limits::epsilon(),
        1.0,
        -1.0,
        0.5,
        2.0,
        1e-300,
        1e300,
        1e154,
        -1e-154,
        1e-6,
        1e-15,
        1e-10,
        3.141592653589793,
        0.1,
        1.0 / 3.0,
        5838.4,
    };
    Sequence random;
    while (values.size() < 3000) {
        // The list above fills indices 0 to 29, so the arbitrary bit patterns land on 30, 40 and
        // so on up to 2990. Either branch draws exactly one number from the sequence.
        values.push_back(values.size() % 10 == 0 ? random.anyBits() : random.ordinary());
    }
    return values;
}

std::vector<HomVec4> points(const std::vector<double>& s) {
    std::vector<HomVec4> out;
    // A stride of 3 with four coordinates makes neighbours overlap: the w of one point is the x of
    // the next. The 3000 scalars give 999 points. The bound is written as a sum because s.size() -
    // 3 would wrap for a shorter list.
    for (std::size_t i = 0; i + 3 < s.size(); i += 3) {
        out.push_back(HomVec4::init(s[i], s[i + 1], s[i + 2], s[i + 3]));
    }
    return out;
}

std::vector<PGL4> matrices(const std::vector<double>& s) {
    std::vector<PGL4> out = {PGL4::identity(), vyra_poler::Z2ZGuard::init().generator};
    // Windows of 16 values start 11 apart, so 3000 scalars give 272 matrices, 274 with the two
    // fixed ones. Each start moves on by one modulo 10, which carries the arbitrary bit patterns,
    // found at multiples of ten, through different entries.
    for (std::size_t i = 0; i + 16 <= s.size(); i += 11) {
        std::array<double, 16> data{};
        for (std::size_t k = 0; k < 16; ++k)
            data[k] = s[i + k];
        out.push_back(PGL4::init(data));
    }
    return out;
}

// Every call starts a fresh Digest, so a difference in one line of output points to that operation
// alone. The body runs before report returns, which is why the lambdas in main may capture locals
// by reference.
template <typename Body>
void report(const char* name, Body body) {
    Digest digest;
    body(digest);
    // The casts match %llx on platforms where std::uint64_t is unsigned long.
    std::printf("%s %016llx %016llx\n", name, static_cast<unsigned long long>(digest.exact()),
                static_cast<unsigned long long>(digest.nanAgnostic()));
}

}  // namespace

int main() {
    const std::vector<double> s = scalars();
    const std::vector<HomVec4> p = points(s);
    const std::vector<PGL4> m = matrices(s);
    const std::size_t np = p.size();
    const std::size_t nm = m.size();

    report("HomVec4.fromCartesian", [&](Digest& d) {
        for (std::size_t i = 0; i + 2 < s.size(); ++i) {
            d.add(HomVec4::fromCartesian(s[i], s[i + 1], s[i + 2]));
        }
    });
    report("HomVec4.cartesian3", [&](Digest& d) {
        for (const HomVec4 v : p) {
            for (const double c : v.cartesian3())
                d.add(c);
        }
    });
    report("HomVec4.norm", [&](Digest& d) {
        for (const HomVec4 v : p)
            d.add(v.norm());
    });
    report("HomVec4.normalize", [&](Digest& d) {
        for (const HomVec4 v : p)
            d.add(v.normalize());
    });
    report("HomVec4.dot", [&](Digest& d) {
        // 7 has no common factor with 999, so the partner index visits every point exactly once.
        for (std::size_t i = 0; i < np; ++i)
            d.add(HomVec4::dot(p[i], p[(i * 7 + 3) % np]));
    });
    report("HomVec4.isSamePoint", [&](Digest& d) {
        for (std::size_t i = 0; i < np; ++i) {
            // Three relations per point: against its neighbour, against its own rescaling, and
            // against its own negation.
            d.add(HomVec4::isSamePoint(p[i], p[(i + 1) % np], 1e-9));
            d.add(HomVec4::isSamePoint(p[i], p[i].normalize(), 1e-9));
            d.add(HomVec4::isAntipodalTo(p[i], HomVec4::init(-p[i].x, -p[i].y, -p[i].z, -p[i].w),
                                         1e-9));
        }
    });
    report("HomVec4.pickBestCard", [&](Digest& d) {
        for (const HomVec4 v : p)
            d.add(std::uint64_t{static_cast<std::uint8_t>(v.pickBestCard())});
    });
    report("metric.wFromDistance", [&](Digest& d) {
        for (std::size_t i = 0; i + 1 < s.size(); ++i)
            d.add(vyra_kernel::wFromDistance(s[i], s[i + 1]));
    });
    report("metric.sFromW", [&](Digest& d) {
        for (std::size_t i = 0; i + 1 < s.size(); ++i)
            d.add(vyra_kernel::sFromW(s[i], s[i + 1]));
    });
    report("metric.cordicInvSqrt", [&](Digest& d) {
        for (const double v : s)
            d.add(vyra_kernel::cordicInvSqrt(v));
    });
    report("metric.fsDistance", [&](Digest& d) {
        for (std::size_t i = 0; i < np; ++i)
            d.add(vyra_kernel::fsDistance(p[i], p[(i + 5) % np]));
    });
    report("simd", [&](Digest& d) {
        for (std::size_t i = 0; i < np; ++i) {
            const HomVec4 a = p[i];
            const HomVec4 b = p[(i + 2) % np];
            // Narrowing to float rounds the values first, and very small ones such as 1e-300
            // become zero.
            const auto fa = vyra_kernel::f32x4(static_cast<float>(a.x), static_cast<float>(a.y),
                                               static_cast<float>(a.z), static_cast<float>(a.w));
            const auto fb = vyra_kernel::f32x4(static_cast<float>(b.x), static_cast<float>(b.y),
                                               static_cast<float>(b.z), static_cast<float>(b.w));
            d.add(vyra_kernel::simdDot4(fa, fb));
            d.add(vyra_kernel::simdNormalize3(fa));
        }
    });
    report("PGL4.builders", [&](Digest& d) {
        for (std::size_t i = 0; i + 2 < s.size(); ++i) {
            d.add(vyra_kernel::pglTranslate(s[i], s[i + 1], s[i + 2]));
            d.add(vyra_kernel::pglScale(s[i], s[i + 1], s[i + 2]));
        }
        // Being constexpr, this matrix is computed by the compiler, so the digest also covers
        // evaluation at compile time.
        constexpr PGL4 fixed = vyra_kernel::pglFromHomogeneous(
            {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}});
        d.add(fixed);
    });
    report("PGL4.pglRotateZ", [&](Digest& d) {
        for (const double v : s)
            d.add(vyra_kernel::pglRotateZ(v));
    });
    report("PGL4.entries", [&](Digest& d) {
        for (const PGL4& a : m) {
            PGL4 b = a.transpose();
            b.set(1, 2, a.get(3, 0));
            d.add(b);
            // Rebuilds the matrix from its sixteen entries, which ties the index order of get to
            // that of fromRowMajor.
            d.add(PGL4::fromRowMajor({{{a.get(0, 0), a.get(0, 1), a.get(0, 2), a.get(0, 3)},
                                       {a.get(1, 0), a.get(1, 1), a.get(1, 2), a.get(1, 3)},
                                       {a.get(2, 0), a.get(2, 1), a.get(2, 2), a.get(2, 3)},
                                       {a.get(3, 0), a.get(3, 1), a.get(3, 2), a.get(3, 3)}}}));
        }
    });
    report("PGL4.apply", [&](Digest& d) {
        for (std::size_t i = 0; i < np; ++i)
            d.add(m[i % nm].apply(p[i]));
    });
    report("applyBatch", [&](Digest& d) {
        std::vector<HomVec4> results(np);
        for (std::size_t k = 0; k < nm; k += 7) {
            vyra_kernel::applyBatch(m[k], p, results);
            for (const HomVec4 v : results)
                d.add(v);
        }
    });
    report("PGL4.mul", [&](Digest& d) {
        for (std::size_t i = 0; i < nm; ++i) {
            for (std::size_t j = 0; j < nm; j += 17)
                d.add(PGL4::mul(m[i], m[(i + j) % nm]));
        }
    });
    report("PGL4.det", [&](Digest& d) {
        for (const PGL4& a : m)
            d.add(a.det());
    });
    report("PGL4.normalizeDet", [&](Digest& d) {
        for (const PGL4& a : m)
            d.add(a.normalizeDet());
    });
    report("PGL4.inverse", [&](Digest& d) {
        for (std::size_t i = 0; i < nm; ++i) {
            d.add(m[i].inverse(1e-10, 20));
            // The first argument runs through s[0] to s[273], so the early matrices meet zeros,
            // infinities and NaN there.
            d.add(m[i].inverse(s[i], 3));
        }
    });
    report("operators", [&](Digest& d) {
        for (std::size_t i = 0; i < nm; ++i) {
            const PGL4& a = m[i];
            const PGL4& b = m[(i + 3) % nm];
            d.add(vyra_kernel::computeResonance(a));
            d.add(vyra_kernel::computeProjector(a, 1e-10));
            d.add(vyra_kernel::deformedTensorProduct(a, b, s[i]));
        }
    });
    report("Z2ZGuard", [&](Digest& d) {
        const vyra_poler::Z2ZGuard guard = vyra_poler::Z2ZGuard::init();
        d.add(guard.verify());
        for (std::size_t i = 0; i < np; ++i) {
            // Takes the bits rather than the numeric value, since converting an infinity, a NaN or
            // 1e300 to an integer is undefined. The bits of -0.0 give INT64_MIN, which is class 0;
            // those of denorm_min give 1, which is class 1.
            const auto steps = static_cast<std::int64_t>(bitsAs<std::uint64_t>(s[i]));
            d.add(std::uint64_t{guard.classify(steps)});
            d.add(guard.isForeign(steps));
            // The cast keeps i modulo 256, which preserves its low bit, so odd points go through
            // the generator and even ones come back unchanged.
            d.add(guard.apply(p[i], static_cast<vyra_poler::PathClass>(i)));
            const auto av = guard.antiviruses(steps, static_cast<std::uint32_t>(i));
            d.add(av.topological);
            d.add(av.orientational);
            d.add(av.compactness);
        }
    });
    report("VyraNode", [&](Digest& d) {
        for (std::size_t i = 0; i < np; ++i) {
            vyra_poler::VyraNode node = vyra_poler::VyraNode::init(p[i]);
            node.config = m[i % nm];
            d.add(node.position());
            d.add(node.wCoordinate());
        }
    });
    report("EndogenousFlow.flowMatrix", [&](Digest& d) {
        const vyra_poler::EndogenousFlow flow = vyra_poler::EndogenousFlow::initDefault();
        for (const double v : s)
            d.add(flow.flowMatrix(v));
    });
    report("EndogenousFlow.step", [&](Digest& d) {
        const vyra_poler::EndogenousFlow flow = vyra_poler::EndogenousFlow::initDefault();
        for (std::size_t i = 0; i < 200; ++i) {
            vyra_poler::VyraNode node = vyra_poler::VyraNode::init(p[i]);
            // Each step works on the node left by the one before, so a rounding difference can
            // carry through to the state hashed after the loop. The second argument runs from 0 to
            // 0.06, and the traversal count below from 0 to 2.
            for (int k = 0; k < 150; ++k)
                flow.step(node, 0.01 * static_cast<double>(i % 7));
            flow.traversePi1(node, static_cast<std::uint32_t>(i % 3));
            d.add(node.config);
            d.add(node.position());
            // Parentheses also convert a signed count, which braces would refuse.
            d.add(std::uint64_t(node.path_steps));
            d.add(std::uint64_t{node.step_count});
        }
    });
    report("PolerEngine", [&](Digest& d) {
        const vyra_poler::PolerEngine engine = vyra_poler::PolerEngine::initDefault();
        for (std::size_t i = 0; i < nm; ++i) {
            const PGL4 D = engine.computeDissipator(m[i]);
            const PGL4 J = engine.computeResonanceMatrix(m[(i + 1) % nm]);
            const PGL4& Jc = m[(i + 2) % nm];
            d.add(D);
            d.add(J);
            d.add(engine.step(p[i], D, J, p[(i + 1) % np], Jc, 0.01, 0.1, 0.1));
            // Here eta comes from the scalar list, special values included, while the position is
            // normalised first.
            d.add(engine.stepSimple(p[i].normalize(), J, Jc, s[i], 0.1, 0.5));
        }
    });
    report("PolerEngine.projector", [&](Digest& d) {
        const vyra_poler::PolerEngine engine = vyra_poler::PolerEngine::initDefault();
        for (std::size_t i = 0; i < nm; ++i) {
            const vyra_poler::Projector projector = engine.projector(m[i]);
            d.add(projector.pi_lambda);
            // Raw matrices stand in for D and J here, unlike in the previous report, which builds
            // them with the engine.
            d.add(engine.step(p[i], m[(i + 1) % nm], m[(i + 2) % nm], p[(i + 3) % np], projector,
                              s[i], 0.1, 0.25));
        }
    });
    report("PolerEngine.stepBatch", [&](Digest& d) {
        const vyra_poler::PolerEngine engine = vyra_poler::PolerEngine::initDefault();
        std::vector<HomVec4> grad(np);
        for (std::size_t i = 0; i < np; ++i)
            grad[i] = p[(i + 11) % np];
        // Sized like p and grad, as stepBatch requires, and separate from p, which later rounds
        // and reports still read. Each round overwrites all of it.
        std::vector<HomVec4> results(np);
        for (std::size_t k = 0; k < nm; k += 23) {
            const vyra_poler::Projector projector = engine.projector(m[(k + 1) % nm]);
            engine.stepBatch(p, engine.computeDissipator(m[k]), m[(k + 2) % nm], grad, projector,
                             0.01, 0.1, 0.1, results);
            for (const HomVec4 v : results)
                d.add(v);
        }
    });
    return 0;
}
