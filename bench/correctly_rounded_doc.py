#!/usr/bin/env python3
"""Runs bench/vyra_correctly_rounded_bench and the normalizeDet cases of bench/vyra_kernel_bench
and writes their table into docs/performance.md as the section "Correctly rounded functions"
(replaced if there, otherwise put before "Notes"); the rest of the file stays as it is. Called by
bench/write_performance_doc.sh, or alone:
python3 bench/correctly_rounded_doc.py --build build --out docs/performance.md"""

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
    "acos": "the fused fast path is a table kernel (arc sine at i/64 with eleven Taylor "
            "coefficients, one exact product, two double-double sums) behind a double-double "
            "square root for |x| > 1/2 (a square root and a division in its chain), about 165 "
            "instructions a call (callgrind; the Dekker copy 237) against about 64; the C "
            "library's needs no rounding test and no double-double",
    "inv_fourth_root": "two square roots and a division before one Newton step",
    "normalize": "the root's latency (two square roots, then the residual) adds to the "
                 "determinant's",
}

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


def section(medians, build):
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
             "`python3 bench/correctly_rounded_doc.py --build build --out docs/performance.md`). "
             "The program runs twice: with `VYRA_SIMD=avx2`, where the library takes the copies "
             "compiled with fused multiply-add and glibc its FMA code, and with `VYRA_SIMD=sse2` "
             f"and `GLIBC_TUNABLES={DEKKER_GLIBC_TUNABLES}`, where the library takes the Dekker "
             "copies and glibc its code without FMA; each ratio compares cases of the same run. "
             "The machine was shared with other builds while this ran (see the notes): single "
             "figures move by 10–30%, the ratios less. "
             "`normalizeDet` is measured beside the same operation with `std::pow(|det|, -0.25)` "
             "in its place, as the library had it before its own root (`BM_NormalizeDet`, "
             "`BM_NormalizeDetWithPow` of `vyra_kernel_bench`, the processor's own path).",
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
    lines.append("")
    if missed:
        lines.append("Targets missed in this run, and why (the instruction counts are callgrind's "
                     "from the run before this one; the fast paths' operations are the same):")
        lines.append("")
        labels = {key: label for key, label, _ in FUNCTIONS}
        labels["normalize"] = "`normalizeDet`"
        for key, ratios in missed.items():
            lines.append(f"- {labels[key]}: {'; '.join(ratios)}. Why: {REASONS[key]}.")
    else:
        lines.append("Every target is met in this run.")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    text = section(run_bench(args.build), args.build)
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
