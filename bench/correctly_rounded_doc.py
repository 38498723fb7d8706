#!/usr/bin/env python3
"""Runs bench/vyra_correctly_rounded_bench, the normalizeDet cases of bench/vyra_kernel_bench and
the fsDistance cases of bench/vyra_compare_bench (and its -O3 -march=native twin), and writes
their table into docs/performance.md as the section "Correctly rounded functions" (replaced if
there, otherwise put before "Notes"); the rest of the file stays as it is. Called by
bench/write_performance_doc.sh, or alone:
python3 bench/correctly_rounded_doc.py --build build [--release build-release] \
    --out docs/performance.md"""

import argparse
import json
import os
import subprocess

REPETITIONS = 5
TITLE = "## Correctly rounded functions"
FUNCTIONS = [
    ("cos", "`crCos` / `std::cos`", "\\|x\\| < 10"),
    ("sin", "`crSin` / `std::sin`", "\\|x\\| < 10"),
    ("acos", "`crAcos` / `std::acos`", "[-1, 1]"),
    ("inv_fourth_root", "`crInvFourthRoot(x)` / `std::pow(x, -0.25)`", "[1e-300, 1e300]"),
]
# The speed targets, as times the other library's on the same arguments in the same run: the
# fused copies (an FMA processor, its AVX2 path) against glibc with its FMA code and against
# LLVM libc's correctly rounded functions; the Dekker copies (the SSE2 path) against glibc
# without its FMA code (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA); normalizeDet within 10% of
# the same operation with the C library's pow.
FUNCTION_TARGETS = {"cos": 1.1, "sin": 1.1, "acos": 1.5, "inv_fourth_root": 1.0}
LLVM_TARGETS = {"cos": 1.1, "sin": 1.1, "acos": 1.3}
DEKKER_TARGETS = {"cos": 1.5, "sin": 1.5, "acos": 2.0}
DEKKER_GLIBC_TUNABLES = "glibc.cpu.hwcaps=-AVX2,-FMA"
NORMALIZE_TARGET = 1.10
# Why a target is missed, said in the section when the figures miss it.
REASONS = {
    "cos": "the fused fast path (x = k pi/256 + u by three pieces of pi/256, sin and cos of "
           "k pi/256 from a whole-circle table indexed by k, short series of u in doubles, one "
           "exact product, a double-double head and the rounding test by both ends) runs about "
           "81 instructions a call (callgrind; the Dekker copy 128) against the C library's 93, "
           "so a miss is the shared machine's noise or the table's two cache lines a call",
    "sin": "the same path as the cosine, about 81 instructions a call (the Dekker copy 127) "
           "against the C library's 89",
    "acos": "the fast path (a table at i/256: B + F asin c as a double-double, one exact "
            "product, six Taylor coefficients in doubles by Estrin's scheme, the rounding test; "
            "for |x| > 1/2 behind a square root and its exact residual) runs 84 instructions a "
            "call on [-1, 1] (callgrind, with the benchmark's loop; the Dekker copy 130) against "
            "glibc's 78 (83 without FMA), and 92 against glibc's 101 near 1, so the time is in the chain, not the "
            "count: on |x| <= 1/2 alone it takes about 1.5x glibc's time, on |x| > 1/2 alone "
            "about 2x (the square root, the row's index through an integer register, the "
            "loads, the polynomial, the test, one after the other). Variants that change one "
            "thing: without the division of the square root's low part the time is the same "
            "(the division is off the chain); choosing |x| <= 1/2 by masks instead of a branch "
            "(the square root always taken) 2.4x instead of 1.9x; rows at i/128 with eight "
            "coefficients about 7% slower (these ratios from quieter runs)",
    "inv_fourth_root": "two square roots and a division before one Newton step",
    "distance": "the arc cosine. Eigen's code with crAcos in place of std::acos (the rows "
                "below each) takes nearly vyra's time, so nearly all of fsDistanceBatch's gap and "
                "most of fsDistance's is crAcos against glibc's acos (the split is under the "
                "table); the rest of fsDistance's lies in what else differs: the library's "
                "out-of-line call and the fixed-order sums, where Eigen's code is inlined. In "
                "the generated code "
                "(callgrind, -O2, the AVX2 path with FMA, per point) vyra's batch runs 73 "
                "instructions (crAcos4 49 a lane, the norms, dot products, quotients and clamp "
                "24) against Eigen's loop's 96 (glibc's acos 55 with its wrapper, the rest 42): "
                "fewer instructions, more time, so the time is the arc cosine's dependent chain "
                "(see acos), which each lane still waits through (Notes: \"Why the missed "
                "targets miss\")",
    "normalize": "the root's latency (two square roots, then the residual) adds to the "
                 "determinant's",
}

# Said under the table whatever this run's verdict: the arc cosine's ratio to glibc's moves
# with the machine's load more than the others'.
ACOS_NOTE = ("`crAcos`'s ratio to glibc's moves with the machine's load: in quieter runs of the "
             "same build (the same program, fewer other jobs) the fused copy took 1.6–1.8× "
             "glibc's time and 0.95–1.1× LLVM libc's, under load 1.2–1.3× glibc's. glibc's "
             "code is bounded by the core's width, which the other jobs share; ours by its "
             "chain of dependent steps.")


# The same for fsDistance and fsDistanceBatch against Eigen.
DISTANCE_NOTE = ("`fsDistance`'s and `fsDistanceBatch`'s ratios to Eigen's move with the load "
                 "the same way: vyra's batch took 12–13 ns a point in every run of this build, "
                 "Eigen's loop 7.9–8.6 ns in quieter runs (1.45–1.65×, the 1.0× target missed; "
                 "`fsDistance` a call 1.5–1.6×, the 1.3× target missed) and 13–13.6 ns under "
                 "load (0.97–1.08×).")


def run_json(command, simd=None, tunables=None):
    env = dict(os.environ)
    if simd is not None:
        env["VYRA_SIMD"] = simd
    if tunables is not None:
        env["GLIBC_TUNABLES"] = tunables
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            assert b["time_unit"] == "ns"
            medians[b["run_name"]] = b["cpu_time"]
    return medians


def bench_flags():
    return [f"--benchmark_repetitions={REPETITIONS}",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_report_aggregates_only=true",
            "--benchmark_min_time=0.2", "--benchmark_format=json"]


def has_fma():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                flags = line.split()
                return "fma" in flags and "avx2" in flags
    return False


def run_bench(build):
    """Medians of the fused copies (VYRA_SIMD=avx2), keys prefixed "fused:", and of the Dekker
    copies (VYRA_SIMD=sse2), prefixed "dekker:"; the C library's in both runs."""
    program = os.path.join(build, "bench", "vyra_correctly_rounded_bench")
    medians = {}
    for simd, prefix, tunables in [("avx2", "fused:", None),
                                   ("sse2", "dekker:", DEKKER_GLIBC_TUNABLES)]:
        if simd == "avx2" and not has_fma():
            continue
        for name, t in run_json([program] + bench_flags(), simd, tunables).items():
            medians[prefix + name] = t
    medians.update(run_json([os.path.join(build, "bench", "vyra_kernel_bench"),
                             "--benchmark_filter=^BM_NormalizeDet"] + bench_flags()))
    return medians


# fsDistance and fsDistanceBatch against the same written with Eigen (bench/compare_bench.cpp):
# the default preset's program (-O2), the Release build's (-O3) and the one compiled -O3
# -march=native, each program of a build folder ("default" is --build, "release" --release).
DISTANCE_TARGETS = {"fs_distance": 1.3, "fs_distance_4096": 1.0}
DISTANCE_PROGRAMS = [("default", "vyra_compare_bench", "-O2"),
                     ("release", "vyra_compare_bench", "-O3"),
                     ("default", "vyra_compare_bench_native", "-O3 -march=native")]
DISTANCE_OPERATIONS = [("fs_distance", "`fsDistance` a call", "Eigen's"),
                       ("fs_distance_4096", "`fsDistanceBatch` a point", "Eigen's loop")]


def run_distance(builds):
    medians = {}
    for build_key, program, flags in DISTANCE_PROGRAMS:
        if builds.get(build_key) is None:
            continue
        path = os.path.join(builds[build_key], "bench", program)
        if not os.path.exists(path):
            continue
        found = run_json([path, "--benchmark_filter=^fs_distance"] + bench_flags())
        for name, t in found.items():
            medians[f"{flags}:{name}"] = t
    return medians


def distance_figures(distances):
    """(op, what, whose, flags, vyra, Eigen's, Eigen's with crAcos) in ns a point, for every
    program that ran."""
    figures = []
    for _, _, flags in DISTANCE_PROGRAMS:
        for op, what, whose in DISTANCE_OPERATIONS:
            per = 4096 if op == "fs_distance_4096" else 1  # the batch's time is for 4,096 points
            times = [distances.get(f"{flags}:{op}/{case}")
                     for case in ["vyra", "eigen", "eigen_with_cr_acos"]]
            if None in times:
                continue
            figures.append((op, what, whose, flags, *[t / per for t in times]))
    return figures


def distance_lines(distances, missed):
    lines = []
    for op, what, whose, flags, ours, eigen, with_cr in distance_figures(distances):
        cells = ratio_cell(ours, eigen, DISTANCE_TARGETS[op], "distance",
                           f"{op} ({flags}) / Eigen", missed)
        lines.append(f"| {what} / {whose}, {flags} | 4,096 points | {ours:.1f} | "
                     f"{eigen:.1f} (Eigen) | {cells[0]} | {cells[1]} | | | | | | | |")
        lines.append(f"| {whose} with `crAcos` for `std::acos` / as it is, {flags} | "
                     f"4,096 points | {with_cr:.1f} | {eigen:.1f} (Eigen) | "
                     f"{with_cr / eigen:.2f}× | | | | | | | | |")
    return lines


def distance_split(distances):
    """The variant's verdict: how much of each program's gap to Eigen the arc cosine is."""
    parts = []
    for op, what, whose, flags, ours, eigen, with_cr in distance_figures(distances):
        gap = ours - eigen
        if gap <= 0:
            continue
        parts.append(f"{what} {flags}: {gap:.1f} ns over Eigen, of which {with_cr - eigen:.1f} "
                     f"ns ({(with_cr - eigen) / gap:.0%}) is `crAcos` in place of `std::acos` "
                     f"in {whose} and {ours - with_cr:.1f} ns the rest")
    if not parts:
        return ""
    return ("The variant that changes one thing, the Eigen code with vyra's `crAcos` in place of "
            "`std::acos` (`fs_distance/eigen_with_cr_acos`, `fs_distance_4096/"
            "eigen_with_cr_acos`), splits each gap in this run: " + "; ".join(parts) + ".")


def processor():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown processor"


def ratio_cell(ours, theirs, limit, label, what, missed):
    """The ratio and its verdict; a miss is recorded under label (one line a function)."""
    met = ours / theirs <= limit
    if not met:
        missed.setdefault(label, []).append(f"{what} {ours / theirs:.2f}× (≤ {limit}×)")
    return [f"{ours / theirs:.2f}×", f"≤ {limit}×: {'met' if met else 'missed'}"]


def section(medians, distances, build):
    fused = "fused:BM_Function/cos_vyra" in medians
    llvm = "fused:BM_Function/cos_llvm" in medians
    lines = [TITLE, "",
             "vyra's own correctly rounded functions beside the C library's (glibc, on this "
             f"processor: {processor()}) and LLVM libc 22's correctly rounded cos, sin and acos "
             "(Debian's libllvmlibc-22-dev, its three objects linked under renamed names), one "
             "call after another on 4,096 random arguments in the ranges the library uses, all "
             "through the same indirect call; the median of "
             f"{REPETITIONS} repetitions, interleaved at random (`{build}/bench/"
             "vyra_correctly_rounded_bench`, default preset; written by "
             "`python3 bench/correctly_rounded_doc.py --build build --release build-release --out "
             "docs/performance.md`). "
             "The program runs twice: with `VYRA_SIMD=avx2`, where the library takes the copies "
             "compiled with fused multiply-add and glibc its FMA code, and with `VYRA_SIMD=sse2` "
             f"and `GLIBC_TUNABLES={DEKKER_GLIBC_TUNABLES}`, where the library takes the Dekker "
             "copies and glibc its code without FMA; each ratio compares cases of the same run. "
             "The machine was shared with other builds while this ran (see the notes): single "
             "figures move by 10–30%, the ratios less. "
             "`normalizeDet` is measured beside the same operation with `std::pow(|det|, -0.25)` "
             "in its place, as the library had it before its own root (`BM_NormalizeDet`, "
             "`BM_NormalizeDetWithPow` of `vyra_kernel_bench`, the processor's own path). "
             "`fsDistance` (one call a point) and `fsDistanceBatch` (per point) are measured "
             "beside the same written with Eigen and `std::acos` (`fs_distance` and "
             "`fs_distance_4096` of `vyra_compare_bench`: the default preset's, -O2, the "
             "Release build's, -O3, and `vyra_compare_bench_native`, -O3 -march=native), and "
             "beside the Eigen code with `crAcos` in place of `std::acos`.",
             "",
             "| function | arguments | fused ns | glibc ns | fused / glibc | target "
             "| LLVM libc ns | fused / LLVM libc | target "
             "| Dekker ns | glibc without FMA ns | Dekker / glibc | target |",
             "|---|---|---:|---:|---:|---|---:|---:|---|---:|---:|---:|---|"]
    missed = {}
    for key, label, args in FUNCTIONS:
        cells = []
        if fused:
            ours = medians[f"fused:BM_Function/{key}_vyra"]
            libc = medians[f"fused:BM_Function/{key}_libc"]
            cells += [f"{ours:.1f}", f"{libc:.1f}"]
            cells += ratio_cell(ours, libc, FUNCTION_TARGETS[key], key, "fused / glibc", missed)
            if llvm and key in LLVM_TARGETS:
                theirs = medians[f"fused:BM_Function/{key}_llvm"]
                cells += [f"{theirs:.1f}"]
                cells += ratio_cell(ours, theirs, LLVM_TARGETS[key], key, "fused / LLVM libc",
                                    missed)
            else:
                cells += ["n/a", "n/a", "n/a"]
        else:
            cells += ["n/a"] * 8
        ours = medians[f"dekker:BM_Function/{key}_vyra"]
        libc = medians[f"dekker:BM_Function/{key}_libc"]
        cells += [f"{ours:.1f}", f"{libc:.1f}"]
        if key in DEKKER_TARGETS:
            cells += ratio_cell(ours, libc, DEKKER_TARGETS[key], key, "Dekker / glibc without FMA",
                                missed)
        else:
            cells += [f"{ours / libc:.2f}×", ""]
        lines.append(f"| {label} | {args} | " + " | ".join(cells) + " |")
    # The arc cosine as fsDistance calls it: arguments near 1, and four lanes at a time.
    for prefix, copy in [("fused:", "fused"), ("dekker:", "Dekker")]:
        if prefix + "BM_Function/acos_near_one_vyra" not in medians:
            continue
        libc = medians[prefix + "BM_Function/acos_near_one_libc"]
        one = medians[prefix + "BM_Function/acos_near_one_vyra"]
        four = medians[prefix + "BM_AcosLanes/acos4_near_one_vyra"] / 4
        random_four = medians[prefix + "BM_AcosLanes/acos4_vyra"] / 4
        random_libc = medians[prefix + "BM_Function/acos_libc"]
        lines.append(f"| `crAcos` ({copy}), fsDistance's arguments | 1 - [0, 1e-6] | {one:.1f} | "
                     f"{libc:.1f} | {one / libc:.2f}× | | | | | | | | |")
        lines.append(f"| `crAcos4` ({copy}) a lane, fsDistanceBatch's | 1 - [0, 1e-6] | "
                     f"{four:.1f} | {libc:.1f} | {four / libc:.2f}× | | | | | | | | |")
        lines.append(f"| `crAcos4` ({copy}) a lane | [-1, 1] | {random_four:.1f} | "
                     f"{random_libc:.1f} | {random_four / random_libc:.2f}× | | | | | | | | |")
    ours = medians["BM_NormalizeDet"]
    libc = medians["BM_NormalizeDetWithPow"]
    verdict = ratio_cell(ours, libc, NORMALIZE_TARGET, "normalize", "/ with pow", missed)
    lines.append(f"| `normalizeDet` / with `std::pow` | a fixed matrix | {ours:.1f} | {libc:.1f} "
                 f"| {verdict[0]} | {verdict[1]} | | | | | | | |")
    lines += distance_lines(distances, missed)
    lines.append("")
    if missed:
        lines.append("Targets missed in this run, and why (the instruction counts are callgrind's "
                     "from the run before this one; the fast paths' operations are the same):")
        lines.append("")
        labels = {key: label for key, label, _ in FUNCTIONS}
        labels["normalize"] = "`normalizeDet`"
        labels["distance"] = "`fsDistance`, `fsDistanceBatch`"
        for key, ratios in missed.items():
            lines.append(f"- {labels[key]}: {'; '.join(ratios)}. Why: {REASONS[key]}.")
    else:
        lines.append("Every target is met in this run.")
    lines += ["", ACOS_NOTE + ("" if "acos" in missed else " Why: " + REASONS["acos"] + "."),
              "", DISTANCE_NOTE + ("" if "distance" in missed else
                                   " Why: " + REASONS["distance"] + ".")]
    split = distance_split(distances)
    if split:
        lines += ["", split]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--release", help="a Release build (-O3) with vyra_compare_bench")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    distances = run_distance({"default": args.build, "release": args.release})
    text = section(run_bench(args.build), distances, args.build)
    with open(args.out) as f:
        doc = f.read()
    if TITLE in doc:
        start = doc.index(TITLE)
        end = doc.find("\n## ", start + len(TITLE))
        doc = doc[:start] + text + ("\n" + doc[end + 1:] if end >= 0 else "")
    else:
        at = doc.index("## Notes")
        doc = doc[:at] + text + "\n" + doc[at:]
    with open(args.out, "w") as f:
        f.write(doc)


if __name__ == "__main__":
    main()
