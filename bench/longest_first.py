#!/usr/bin/env python3
"""The driver's longest-first order: 200 checks of which the last 6 in registry order take 1 s
each, run with `vyra_driver -j2` twice from no record: the first run starts them in registry
order, the second, from the first one's record, the long ones first. Prints both wall times and
their ratio. Run from the top of the tree after building the targets:
    cmake --build build -j2 --target vyra_driver vyra_bench_long_last
    bench/longest_first.py --build build
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

RUNS = 3


def run(driver, record, program):
    start = time.monotonic()
    subprocess.run([driver, "-j2", "--record=" + record, program], check=True,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    driver = os.path.join(args.build, "vyra_driver")
    program = os.path.join(args.build, "bench", "vyra_bench_long_last")
    first, second = [], []
    with tempfile.TemporaryDirectory() as work:
        for k in range(RUNS):
            record = os.path.join(work, "run%d.last-run" % k)
            first.append(run(driver, record, program))
            second.append(run(driver, record, program))
    a, b = statistics.median(first), statistics.median(second)
    print("first run (registry order):   %.2f s" % a)
    print("second run (longest first):   %.2f s" % b)
    print("second / first:               %.2fx (median of %d pairs)" % (b / a, RUNS))


if __name__ == "__main__":
    main()
