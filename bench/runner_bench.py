#!/usr/bin/env python3
"""The check runner beside GoogleTest: 1,000 trivial checks through terminal mode and through
vyra_driver -j2, 1,000 trivial GoogleTest tests in one process, each against the same
executable with none, so that the difference over 1,000 is the cost of one check. Writes the
section "## The check runner beside GoogleTest" of docs/performance.md (the rest of the file
stays as it is). Run from the top of the tree after building the bench targets:
    cmake --build build -j2 --target vyra_driver vyra_run_measured vyra_bench_trivial_checks \\
        vyra_bench_no_checks vyra_bench_trivial_gtest vyra_bench_no_tests_gtest \\
        vyra_bench_hello_dynamic
    bench/runner_bench.py --build build --out docs/performance.md
"""
import argparse
import os
import random
import re
import statistics
import subprocess

RUNS = 101
CHECKS = 1000
HEADING = "## The check runner beside GoogleTest"


def wall_ns(build, argv):
    out = subprocess.run([os.path.join(build, "bench", "vyra_run_measured")] + argv,
                         check=True, capture_output=True, text=True).stdout
    return int(out.split()[0])


def text_and_data(path):
    out = subprocess.run(["size", path], check=True, capture_output=True, text=True).stdout
    text, data = out.splitlines()[1].split()[:2]
    return int(text) + int(data)


def measure(build):
    bench = os.path.join(build, "bench")
    driver = os.path.join(build, "vyra_driver")
    cases = {
        "terminal": [os.path.join(bench, "vyra_bench_trivial_checks")],
        "terminal_empty": [os.path.join(bench, "vyra_bench_no_checks")],
        "driver": [driver, "-j2", os.path.join(bench, "vyra_bench_trivial_checks")],
        "driver_empty": [driver, "-j2", os.path.join(bench, "vyra_bench_no_checks")],
        "gtest": [os.path.join(bench, "vyra_bench_trivial_gtest")],
        "gtest_empty": [os.path.join(bench, "vyra_bench_no_tests_gtest")],
    }
    times = {name: [] for name in cases}
    order = list(cases)
    for _ in range(RUNS):
        random.shuffle(order)  # interleaved, so that the machine's load falls on every case
        for name in order:
            times[name].append(wall_ns(build, cases[name]))
    return {name: statistics.median(values) for name, values in times.items()}


def section(build):
    t = measure(build)
    per_check = {kind: (t[kind] - t[kind + "_empty"]) / CHECKS / 1000
                 for kind in ("terminal", "driver", "gtest")}
    bench = os.path.join(build, "bench")
    hello = text_and_data(os.path.join(bench, "vyra_bench_hello_dynamic"))
    sizes = {name: text_and_data(os.path.join(bench, name)) for name in (
        "vyra_bench_trivial_checks", "vyra_bench_no_checks", "vyra_bench_trivial_gtest",
        "vyra_bench_no_tests_gtest")}
    runner = sizes["vyra_bench_no_checks"] - hello
    gtest = sizes["vyra_bench_no_tests_gtest"] - hello

    def verdict(value, limit):
        return "met" if value <= limit else "missed"

    lines = [HEADING, "",
             f"Written by `bench/runner_bench.py`. {CHECKS:,} trivial checks (one passing "
             "`expect` each) as `VYRA_CHECK`s of one executable of `vyra::runner_main`, and as "
             "`TEST`s of GoogleTest (Debian's `libgtest-dev`, `gtest_main`), both dynamically "
             "linked with the default preset's flags; each against the same executable with no "
             "checks, so that the difference over the count is the cost of one check, start-up "
             f"left out. Wall time, median of {RUNS} runs each, interleaved at random, output "
             "to /dev/null (`bench/vyra_run_measured`).", "",
             "| | 1,000 checks | none | per check |",
             "|---|---:|---:|---:|",
             f"| terminal mode (`vyra_bench_trivial_checks`) | {t['terminal'] / 1e6:.2f} ms | "
             f"{t['terminal_empty'] / 1e6:.2f} ms | {per_check['terminal']:.2f} µs |",
             f"| `vyra_driver -j2` | {t['driver'] / 1e6:.2f} ms | {t['driver_empty'] / 1e6:.2f} ms "
             f"| {per_check['driver']:.2f} µs |",
             f"| GoogleTest, one process | {t['gtest'] / 1e6:.2f} ms | "
             f"{t['gtest_empty'] / 1e6:.2f} ms | {per_check['gtest']:.2f} µs |",
             "",
             "| target | measured | verdict |",
             "|---|---:|---|",
             f"| terminal mode no slower than GoogleTest per check | "
             f"{per_check['terminal'] / per_check['gtest']:.2f}× GoogleTest | "
             f"{verdict(per_check['terminal'], per_check['gtest'])} |",
             f"| the driver within 3× of terminal mode per check | "
             f"{per_check['driver'] / per_check['terminal']:.1f}× terminal mode | "
             f"{verdict(per_check['driver'], 3 * per_check['terminal'])} |",
             ""]
    lines += [
        "Through the driver each check is a run request and a reply over pipes between two "
        "processes, and the server ends the check's output on standard error with the "
        "driver's mark (protocol 3) so that the driver can tell whose output is whose: the "
        "server makes four system calls per check (the request's header and body, the mark, "
        "the reply) where terminal mode makes one, and the driver writes the outcome line "
        "as terminal mode does. The driver keeps up to 64 run requests in flight per server "
        "(about a millisecond of work at the mean check time seen so far), so the round trip "
        "and the wake-ups of the two processes are shared by the checks read together.", ""]
    lines += [
             "Size (`.text` and data, as `size` counts them) against a dynamically linked hello "
             f"world of {hello:,} bytes:", "",
             "| | bytes |",
             "|---|---:|",
             f"| the runner (`vyra::runner_main` with no checks, less the hello world) | "
             f"{runner:,} |",
             f"| GoogleTest (`gtest_main` with no tests, less the hello world) | {gtest:,} |",
             f"| 1,000 trivial checks, whole executable | "
             f"{sizes['vyra_bench_trivial_checks']:,} (the runner's share "
             f"{runner / sizes['vyra_bench_trivial_checks']:.0%}) |",
             f"| 1,000 trivial GoogleTest tests, whole executable | "
             f"{sizes['vyra_bench_trivial_gtest']:,} (GoogleTest's share "
             f"{gtest / sizes['vyra_bench_trivial_gtest']:.0%}) |",
             ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--out", default="docs/performance.md")
    args = parser.parse_args()
    new = section(args.build)
    with open(args.out) as f:
        doc = f.read()
    pattern = re.compile("^" + re.escape(HEADING) + r"\n.*?(?=^## |\Z)", re.S | re.M)
    if pattern.search(doc):
        doc = pattern.sub(lambda _: new + "\n", doc)
    else:
        doc = doc.replace("\n## Notes\n", "\n" + new + "\n## Notes\n", 1)
    with open(args.out, "w") as f:
        f.write(doc)
    print(new)


if __name__ == "__main__":
    main()
