#!/usr/bin/env python3
"""What a failing check costs under CTest, where each check is a process of its own: 100 checks
that fail in a VYRA_EXPECT (message and symbolized error return trace), the same 100 passing,
and the same 100 failures as GoogleTest tests, each run with `ctest -j2` from a CTest file of
its own (the one vyra_discover_checks writes, and one test per GoogleTest test as
gtest_discover_tests makes). Prints the medians; the machine it runs on should be named with
them. Run from the top of the tree after building the targets:
    cmake --build build -j2 --target vyra_driver vyra_bench_failing_checks \\
        vyra_bench_passing_checks vyra_bench_failing_gtest
    bench/failure_cost.py --build build
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

RUNS = 7


def ctest_dir(work, name, text):
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.write(text)
    return folder


def vyra_case(build, work, name, executable):
    include = os.path.join(work, name + "_checks.cmake")
    subprocess.run([os.path.join(build, "vyra_driver"), "--ctest-include=" + include,
                    os.path.join(build, "bench", executable)], check=True)
    return ctest_dir(work, name, 'include("%s")\n' % include)


def gtest_case(build, work, name, executable):
    program = os.path.join(build, "bench", executable)
    tests = subprocess.run([program, "--gtest_list_tests"], check=True, capture_output=True,
                           text=True).stdout
    suite, lines = "", []
    for line in tests.splitlines():
        if not line.startswith(" "):
            suite = line.strip()
        else:
            test = suite + line.strip()
            lines.append('add_test(%s "%s" "--gtest_filter=%s")\n' % (test, program, test))
    return ctest_dir(work, name, "".join(lines))


def run_ctest(folder):
    start = time.monotonic()
    run = subprocess.run(["ctest", "--test-dir", folder, "-j2"], check=False,
                         capture_output=True, text=True)
    elapsed = time.monotonic() - start
    # A test CTest could not start ends at once: a time with one in it measures nothing.
    if "Not Run" in run.stdout or "out of 100" not in run.stdout:
        raise SystemExit("ctest in %s did not run all 100 tests:\n%s" % (folder, run.stdout))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    # CTest runs each test from its own folder: every path it is given is absolute.
    args.build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="vyra_failure_cost_")
    try:
        cases = {
            "vyra passing": vyra_case(args.build, work, "passing", "vyra_bench_passing_checks"),
            "vyra failing": vyra_case(args.build, work, "failing", "vyra_bench_failing_checks"),
            "gtest failing": gtest_case(args.build, work, "gtest", "vyra_bench_failing_gtest"),
        }
        times = {name: [] for name in cases}
        for _ in range(RUNS):
            for name, folder in cases.items():
                times[name].append(run_ctest(folder))
        median = {name: statistics.median(values) for name, values in times.items()}
        for name, value in median.items():
            print("%-14s %6.2f s (median of %d runs of 100 tests, ctest -j2)" % (name, value, RUNS))
        print("vyra failing / vyra passing:  %.2fx" % (median["vyra failing"] / median["vyra passing"]))
        print("vyra failing / gtest failing: %.2fx" % (median["vyra failing"] / median["gtest failing"]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
