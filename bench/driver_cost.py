#!/usr/bin/env python3
"""Measures what vyra_driver costs over running vyra_check alone: wall time of the whole
selection with one and with two servers, and of one check, runs interleaved so that all see
the same load. The per-check cost is the time the 35 further checks add. Prints the section of
docs/performance.md; bench/performance_doc.py includes it there.

    python3 bench/driver_cost.py --build build"""

import argparse
import os
import statistics
import subprocess

RUNS = 21
ONE_CHECK = "--index=0"


def cases(build):
    check = os.path.join(build, "vyra_check")
    driver = os.path.join(build, "vyra_driver")
    return [
        ("check", "`vyra_check` alone, 36 checks", [check]),
        ("j1", "`vyra_driver -j1 vyra_check`, 36 checks", [driver, "-j1", check]),
        ("j2", "`vyra_driver -j2 vyra_check`, 36 checks", [driver, "-j2", check]),
        ("one", f"`vyra_driver {ONE_CHECK} vyra_check`, 1 check", [driver, ONE_CHECK, check]),
    ]


def measure(build, runs=RUNS):
    """Median wall time in seconds of each case, and the median of the per-run ratios of -j2
    over -j1."""
    runner = os.path.join(build, "bench", "vyra_run_measured")
    samples = {key: [] for key, _, _ in cases(build)}
    for run in range(runs):
        # Every other run in reverse order: the case that runs right after another is slower
        # on a busy machine, and no case should always be that one.
        ordered = cases(build) if run % 2 == 0 else list(reversed(cases(build)))
        for key, _, argv in ordered:
            out = subprocess.run([runner, *argv], check=True, capture_output=True, text=True)
            wall_ns, _, status = (int(field) for field in out.stdout.split())
            if status != 0:
                raise SystemExit(f"{' '.join(argv)} exited with {status}")
            samples[key].append(wall_ns / 1e9)
    medians = {key: statistics.median(values) for key, values in samples.items()}
    medians["j2_over_j1"] = statistics.median(
        a / b for a, b in zip(samples["j2"], samples["j1"]))
    return medians


def section(build, runs=RUNS):
    m = measure(build, runs)
    per_check_driver = (m["j1"] - m["one"]) / 35
    per_check_alone = m["check"] / 36
    met = "met" if m["j2_over_j1"] <= 1.05 else "missed"
    lines = ["## The build driver", "",
             f"`build/vyra_driver` over `build/vyra_check` (default preset), {runs} runs of each "
             "case, interleaved (in reverse order every other run), output to /dev/null (`bench/driver_cost.py`):", "",
             "| | wall time, median |", "|---|---:|"]
    for key, label, _ in cases(build):
        lines.append(f"| {label} | {m[key] * 1e3:.2f} ms |")
    fixed = m["one"] - per_check_driver - m["check"]
    lines += ["",
              f"- Fixed cost of a run through the driver: {fixed * 1e3:.2f} ms more than "
              "`vyra_check` alone (the driver's own start, the server's start, the list and the "
              "server's exit), from the one-check row.",
              f"- Per check through the driver: {per_check_driver * 1e3:.3f} ms (the 35 further "
              f"checks of `-j1` over one check), against {per_check_alone * 1e3:.3f} ms per check "
              "of `vyra_check` alone (its whole run over 36, start-up included). The driver's "
              "cost per check is a request, a reply, the check's mark and the reading of its "
              "output; a server of protocol 3 has up to 64 requests in flight (about a "
              "millisecond of work at the mean check time seen so far, and at the end of the "
              "run no more than its share of the checks left).",
              f"- Target `vyra_driver -j2 vyra_check` no slower than `-j1`: {met} "
              f"({m['j2_over_j1']:.2f}×, median of per-run ratios; within 5% is a tie). A second "
              "server starts only when a check has run for twice what the first server took "
              "to start (the new server's start and end) while other checks wait that take as "
              "long at the mean check time so far, so short "
              "checks all run in the listing server; a retired server is waited for by the "
              "end of its output, not by naps of 5 ms.",
              ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=RUNS)
    args = parser.parse_args()
    print(section(args.build, args.runs))


if __name__ == "__main__":
    main()
