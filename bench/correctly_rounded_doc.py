#!/usr/bin/env python3
"""Runs bench/vyra_correctly_rounded_bench and writes its table into docs/performance.md as the
section "Correctly rounded functions" (replaced if there, otherwise put before "Notes"); the
rest of the file stays as it is. Called by bench/write_performance_doc.sh, or alone:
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


def run_bench(build):
    out = subprocess.run(
        [os.path.join(build, "bench", "vyra_correctly_rounded_bench"),
         f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.2", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            assert b["time_unit"] == "ns"
            medians[b["run_name"]] = b["cpu_time"]
    return medians


def section(medians, build):
    lines = [TITLE, "",
             "vyra's own correctly rounded functions beside the C library's (glibc, with its "
             "FMA code on this processor), one call after another on 4,096 random arguments in "
             "the ranges the library uses, both through the same indirect call; the median of "
             f"{REPETITIONS} repetitions, interleaved at random (`{build}/bench/"
             "vyra_correctly_rounded_bench`, default preset; written by "
             "`python3 bench/correctly_rounded_doc.py --build build --out docs/performance.md`).",
             "",
             "| function | arguments | vyra ns | C library ns | vyra / C library |",
             "|---|---|---:|---:|---:|"]
    for key, label, args in FUNCTIONS:
        ours = medians[f"BM_Function/{key}_vyra"]
        libc = medians[f"BM_Function/{key}_libc"]
        lines.append(f"| {label} | {args} | {ours:.1f} | {libc:.1f} | {ours / libc:.2f}× |")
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
        doc = doc[:start] + text + (doc[end + 1:] if end >= 0 else "")
    else:
        at = doc.index("## Notes")
        doc = doc[:at] + text + "\n" + doc[at:]
    with open(args.out, "w") as f:
        f.write(doc)


if __name__ == "__main__":
    main()
