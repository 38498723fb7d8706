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
# The speed targets of the fused copies (an FMA processor, its AVX2 path): at most these times
# the C library's; normalizeDet within 10% of the same operation with the C library's pow. The
# Dekker copies (the SSE2 path) are shown beside them; their target is their time before the
# fused copies existed, which this program cannot measure (see the notes).
FUNCTION_TARGETS = {"cos": 1.3, "sin": 1.3, "acos": 1.6, "inv_fourth_root": 1.2}
NORMALIZE_TARGET = 1.10
# Why a target is missed, said in the section when the figures miss it.
REASONS = {
    "cos": "the fused fast path (the reduction by three pieces of pi/2, sine and cosine at j/128 "
           "from a table, the series of z, one exact product by a fused multiply-add, a "
           "double-double sum and the rounding test) runs about 147 instructions a call "
           "(callgrind; the Dekker copy 180) against about 93 of the C library's, which "
           "needs no double-double and no rounding test",
    "sin": "the same path as the cosine, about 151 instructions a call against the C library's "
           "90-odd",
    "acos": "the fused fast path is a table kernel (arc sine at i/64 with eleven Taylor "
            "coefficients, one exact product, two double-double sums) behind a double-double "
            "square root for |x| > 1/2 (a square root and a division in its chain), about 165 "
            "instructions a call (callgrind; the Dekker copy 237) against about 64; the C "
            "library's needs no rounding test and no double-double",
    "inv_fourth_root": "two square roots and a division before one Newton step",
    "normalize": "the root's latency (two square roots, then the residual) adds to the "
                 "determinant's",
}

def run_json(command, simd=None):
    env = dict(os.environ)
    if simd is not None:
        env["VYRA_SIMD"] = simd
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
    for simd, prefix in [("avx2", "fused:"), ("sse2", "dekker:")]:
        if simd == "avx2" and not has_fma():
            continue
        for name, t in run_json([program] + bench_flags(), simd).items():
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


def section(medians, build):
    fused = "fused:BM_Function/cos_vyra" in medians
    lines = [TITLE, "",
             "vyra's own correctly rounded functions beside the C library's (glibc, with its "
             f"FMA code on this processor: {processor()}), one call after another on 4,096 "
             "random arguments in the ranges the library uses, both through the same indirect "
             "call; the median of "
             f"{REPETITIONS} repetitions, interleaved at random (`{build}/bench/"
             "vyra_correctly_rounded_bench`, default preset; written by "
             "`python3 bench/correctly_rounded_doc.py --build build --out docs/performance.md`). "
             "The program runs twice: with `VYRA_SIMD=avx2`, where the library takes the copies "
             "compiled with fused multiply-add, and with `VYRA_SIMD=sse2`, where it takes the "
             "Dekker copies; the C library's time is the one of the same run. "
             "`normalizeDet` is measured beside the same operation with `std::pow(|det|, -0.25)` "
             "in its place, as the library had it before its own root (`BM_NormalizeDet`, "
             "`BM_NormalizeDetWithPow` of `vyra_kernel_bench`, the processor's own path).",
             "",
             "| function | arguments | fused ns | C library ns | fused / C library | target "
             "| Dekker ns | C library ns | Dekker / C library |",
             "|---|---|---:|---:|---:|---|---:|---:|---:|"]
    missed = []
    for key, label, args in FUNCTIONS:
        limit = FUNCTION_TARGETS[key]
        cells = []
        if fused:
            ours = medians[f"fused:BM_Function/{key}_vyra"]
            libc = medians[f"fused:BM_Function/{key}_libc"]
            met = ours / libc <= limit
            if not met:
                missed.append((label, REASONS[key]))
            cells += [f"{ours:.1f}", f"{libc:.1f}", f"{ours / libc:.2f}×",
                      f"≤ {limit}×: {'met' if met else 'missed'}"]
        else:
            cells += ["n/a", "n/a", "n/a", "no FMA here"]
        ours = medians[f"dekker:BM_Function/{key}_vyra"]
        libc = medians[f"dekker:BM_Function/{key}_libc"]
        cells += [f"{ours:.1f}", f"{libc:.1f}", f"{ours / libc:.2f}×"]
        lines.append(f"| {label} | {args} | " + " | ".join(cells) + " |")
    ours = medians["BM_NormalizeDet"]
    libc = medians["BM_NormalizeDetWithPow"]
    met = ours / libc <= NORMALIZE_TARGET
    if not met:
        missed.append(("`normalizeDet`", REASONS["normalize"]))
    verdict = f"≤ {NORMALIZE_TARGET:.2f}×: {'met' if met else 'missed'}"
    lines.append(f"| `normalizeDet` / with `std::pow` | a fixed matrix | {ours:.1f} | {libc:.1f} "
                 f"| {ours / libc:.2f}× | {verdict} | | | |")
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
