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
# The speed targets: each function within 2x of the C library's time, normalizeDet within 10%
# of the same operation with the C library's pow.
FUNCTION_TARGET = 2.0
NORMALIZE_TARGET = 1.10
# Why a target is missed, said in the section when the figures miss it.
REASONS = {
    "cos": "the fast path is a double-double evaluation (the reduction by three pieces of pi/2, "
           "sine and cosine at j/128 from a table, one Dekker product, a rounding test) of about "
           "190 instructions a call (callgrind) against about 100 of the C library's FMA code",
    "sin": "the same path as the cosine, about 190 instructions a call against about 100 of the "
           "C library's, which is faster for the sine than for the cosine",
    "acos": "the fast path is a table kernel (arc sine at i/64 with eleven Taylor coefficients "
            "computed while the library is built, one Dekker product, two double-double sums) "
            "behind a double-double square root for |x| > 1/2 (a square root and a division "
            "in its chain), about 250 instructions a call (callgrind) against about 75; the "
            "C library's needs no rounding test and no double-double",
    "inv_fourth_root": "two square roots and a division before one Newton step",
    "normalize": "the root's latency (two square roots, then the integer residual) adds to the "
                 "determinant's",
}


def run_json(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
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


def run_bench(build):
    medians = run_json([os.path.join(build, "bench", "vyra_correctly_rounded_bench")]
                       + bench_flags())
    medians.update(run_json([os.path.join(build, "bench", "vyra_kernel_bench"),
                             "--benchmark_filter=^BM_NormalizeDet"] + bench_flags()))
    return medians


def processor():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown processor"


def section(medians, build):
    lines = [TITLE, "",
             "vyra's own correctly rounded functions beside the C library's (glibc, with its "
             f"FMA code on this processor: {processor()}), one call after another on 4,096 "
             "random arguments in the ranges the library uses, both through the same indirect "
             "call; the median of "
             f"{REPETITIONS} repetitions, interleaved at random (`{build}/bench/"
             "vyra_correctly_rounded_bench`, default preset; written by "
             "`python3 bench/correctly_rounded_doc.py --build build --out docs/performance.md`). "
             "`normalizeDet` is measured beside the same operation with `std::pow(|det|, -0.25)` "
             "in its place, as the library had it before its own root (`BM_NormalizeDet`, "
             "`BM_NormalizeDetWithPow` of `vyra_kernel_bench`).",
             "",
             "| function | arguments | vyra ns | C library ns | vyra / C library | target |",
             "|---|---|---:|---:|---:|---|"]
    missed = []
    for key, label, args in FUNCTIONS:
        ours = medians[f"BM_Function/{key}_vyra"]
        libc = medians[f"BM_Function/{key}_libc"]
        met = ours / libc <= FUNCTION_TARGET
        if not met:
            missed.append((label, REASONS[key]))
        verdict = f"≤ {FUNCTION_TARGET:.0f}×: {'met' if met else 'missed'}"
        lines.append(f"| {label} | {args} | {ours:.1f} | {libc:.1f} | {ours / libc:.2f}× "
                     f"| {verdict} |")
    ours = medians["BM_NormalizeDet"]
    libc = medians["BM_NormalizeDetWithPow"]
    met = ours / libc <= NORMALIZE_TARGET
    if not met:
        missed.append(("`normalizeDet`", REASONS["normalize"]))
    verdict = f"≤ {NORMALIZE_TARGET:.2f}×: {'met' if met else 'missed'}"
    lines.append(f"| `normalizeDet` / with `std::pow` | a fixed matrix | {ours:.1f} | {libc:.1f} "
                 f"| {ours / libc:.2f}× | {verdict} |")
    lines.append("")
    if missed:
        lines.append("Targets missed in this run, and why:")
        lines.append("")
        for label, reason in missed:
            lines.append(f"- {label}: {reason}.")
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
