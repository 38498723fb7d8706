#!/usr/bin/env python3
"""Runs the comparison benchmark of two builds and vyra_check beside a static hello world, and
writes the tables of docs/performance.md. Called by bench/write_performance_doc.sh."""

import argparse
import datetime
import json
import os
import re
import platform
import statistics
import subprocess

import driver_cost

REPETITIONS = 5
PROCESS_RUNS = 21

# Operation, its label in the tables, and whether Eigen and glm have it.
KERNELS = [
    ("mul", "`PGL4::mul`"),
    ("mul_sse2_path", "`mul` on the SSE2 path, out of line"),
    ("mul_avx2_path", "`mul` on the AVX2 path, out of line"),
    ("mul_chain", "chain of dependent `mul`s, per product"),
    ("apply", "`apply`"),
    ("transpose", "`transpose`"),
    ("det", "`det`"),
    ("normalize", "`normalize`"),
    ("dot", "`dot`"),
    ("apply_4096", "apply to 4,096 points, per point"),
    ("dot_4096", "`dotBatch`, 4,096 points against one, per point"),
    ("normalize_4096", "`normalizeBatch`, 4,096 points, per point"),
    ("fs_distance", "`fsDistance`, one call a point (Eigen: its norms and dot with "
                    "`std::acos`)"),
    ("fs_distance_4096", "`fsDistanceBatch`, 4,096 points against one, per point (Eigen: its "
                         "norms and dot with `std::acos`)"),
    ("mul_by_one_4096", "`mulBatch`, 4,096 matrices by one, per matrix"),
    ("inverse", "`inverse(1e-10, 15)` (Eigen, glm: closed form)"),
    ("projector", "`computeProjector` (Eigen, glm: closed-form inverse)"),
]
TARGET_KERNELS = ["mul", "apply", "transpose", "det", "normalize", "dot", "apply_4096",
                  "mul_chain", "fs_distance"]
# Kernels whose target is a fraction of Eigen's time other than 1: the chain of dependent
# products within 5% of Eigen's, the batch forms at most 0.8 of Eigen's loop per point.
# fsDistance at most 1.3 of Eigen's per call, fsDistanceBatch at most Eigen's loop per point.
TARGET_LIMITS = {"mul_chain": 1.05, "fs_distance": 1.3, "fs_distance_4096": 1.0}
BATCH_KERNELS = ["dot_4096", "normalize_4096", "fs_distance_4096", "mul_by_one_4096"]
BATCH_LIMIT = 0.8
# fsDistanceBatch against the C library's acos alone on the same normalised dot products.
ACOS_LIMIT = 1.5
BATCH = 4096


def run_bench(build, program="vyra_compare_bench"):
    out = subprocess.run(
        [os.path.join(build, "bench", program),
         f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.2", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return data["context"], medians


def ns(medians, op, lib):
    b = medians.get(f"{op}/{lib}")
    if b is None:
        return None
    assert b["time_unit"] == "ns"
    per = BATCH if op.endswith("_4096") else 1
    return b["cpu_time"] / per


def fmt(v):
    if v is None:
        return "n/a"
    if v >= 100:
        return f"{v:,.0f}"
    if v >= 10:
        return f"{v:.1f}"
    return f"{v:.2f}"


def ratio(a, b):
    return "n/a" if a is None or b is None else f"{a / b:.2f}×"


def cycle_ns(medians):
    """ns per clock cycle: the floor case's 64 dependent integer adds take 64 cycles."""
    t = ns(medians, "floor_clock_64", "cpu")
    return None if t is None else t / 64


def floors(context, medians):
    """Cycles the hardware needs at least, per kernel that has a floor, and the path it runs
    on: the instructions of its fixed order at the measured throughput of independent
    multiplies and adds (mul: 32 + 32 on two lanes, 16 + 16 on four; apply a quarter of that),
    and for the chain one multiply and four adds of latency per product."""
    c = cycle_ns(medians)
    if c is None:
        return {}
    sse2 = ns(medians, "floor_mul_add_sse2", "cpu") / c
    avx_x2 = ns(medians, "floor_mul_add_avx_x2", "cpu")
    avx = None if avx_x2 is None else avx_x2 / 2 / c
    inline_avx = context.get("inline_width") == "avx"
    library_avx = context.get("library_path") == "avx2"
    chain = (ns(medians, "floor_mul_latency_64", "cpu")
             + 4 * ns(medians, "floor_add_latency_64", "cpu")) / 64 / c
    out = {"mul_sse2_path": (sse2, "SSE2"), "apply": (sse2 / 4, "SSE2"),
           "apply_4096": (sse2 / 4, "SSE2"), "mul": (sse2, "SSE2"),
           "mul_chain": (chain, "latency")}
    if avx is not None:
        out["mul_avx2_path"] = (avx, "AVX2")
        if inline_avx or library_avx:
            out["mul"] = (avx, "AVX2")
        if inline_avx:
            out["apply"] = (avx / 4, "AVX2")
        if library_avx:
            out["apply_4096"] = (avx / 4, "AVX2")
    return out


def kernel_table(context, medians):
    rows = ["| operation | vyra ns | Eigen ns | glm ns | vyra / Eigen | vyra / glm | "
            "cycles now / floor (path) |",
            "|---|---:|---:|---:|---:|---:|---:|"]
    c = cycle_ns(medians)
    fl = floors(context, medians)
    for op, label in KERNELS:
        v, e, g = (ns(medians, op, lib) for lib in ("vyra", "eigen", "glm"))
        floor = "—"
        if op in fl and v is not None:
            cycles, path = fl[op]
            floor = f"{v / c:.1f} / {cycles:.1f} = {v / c / cycles:.2f}× ({path})"
        rows.append(f"| {label} | {fmt(v)} | {fmt(e)} | {fmt(g)} | {ratio(v, e)} | {ratio(v, g)} "
                    f"| {floor} |")
    return "\n".join(rows)


def floor_lines(medians):
    c = cycle_ns(medians)
    if c is None:
        return []
    lines = [f"The floor cases (`bench/floor_bench.cpp`, inline assembly, in the same run): a "
             f"cycle is {c:.3f} ns (64 dependent integer adds); 32 `mulpd` and 32 `addpd`, "
             f"independent, take {ns(medians, 'floor_mul_add_sse2', 'cpu') / c:.1f} cycles"]
    avx_x2 = ns(medians, "floor_mul_add_avx_x2", "cpu")
    if avx_x2 is not None:
        lines[0] += f", 16 `vmulpd` and 16 `vaddpd` {avx_x2 / 2 / c:.1f}"
    lines[0] += (f"; latency of `mulpd` {ns(medians, 'floor_mul_latency_64', 'cpu') / 64 / c:.1f}"
                 f", of `addpd` {ns(medians, 'floor_add_latency_64', 'cpu') / 64 / c:.1f} "
                 "cycles.")
    return lines


def engine_table(medians):
    scalar = ns(medians, "engine_step", "vyra")
    rows = ["| engine step | ns per state | states per second | throughput / `step` |",
            "|---|---:|---:|---:|"]
    for op, label in [("engine_step", "`step` (projector rebuilt every call)"),
                      ("engine_step_with_projector", "`step` with a kept `Projector`"),
                      ("engine_step_batch_4096", "`stepBatch`, 4,096 states, shared projector")]:
        t = ns(medians, op, "vyra")
        rows.append(f"| {label} | {fmt(t)} | {1e9 / t:,.0f} | {scalar / t:.1f}× |")
    return "\n".join(rows)


def targets(label, context, medians):
    lines = []
    fl = floors(context, medians)
    c = cycle_ns(medians)
    for op, limit in [("mul_sse2_path", 1.25), ("mul_avx2_path", 1.25), ("mul", 1.25),
                      ("apply", 1.25), ("apply_4096", 1.5)]:
        v = ns(medians, op, "vyra")
        if op not in fl or v is None or c is None:
            continue
        cycles, path = fl[op]
        r = v / c / cycles
        verdict = "met" if r <= limit else f"**missed** by {100 * (r / limit - 1):.0f}%"
        lines.append(f"- {label}: `{op}` ({path}) within {limit}× of its floor: {verdict} "
                     f"({r:.2f}×)")
    for op in TARGET_KERNELS + BATCH_KERNELS:
        v, e = ns(medians, op, "vyra"), ns(medians, op, "eigen")
        if e is None:
            lines.append(f"- {label}: `{op}` not compared (Eigen missing)")
            continue
        limit = TARGET_LIMITS.get(op, BATCH_LIMIT if op in BATCH_KERNELS else 1.0)
        verdict = "met" if v <= limit * e else f"**missed** by {100 * (v / e / limit - 1):.0f}%"
        what = "Eigen's time" if limit == 1.0 else f"{limit}× Eigen's time"
        lines.append(f"- {label}: `{op}` at most {what}: {verdict} ({v / e:.2f}×)")
    v, a = ns(medians, "fs_distance_4096", "vyra"), ns(medians, "fs_distance_4096", "libm_acos")
    if v is not None and a is not None:
        verdict = "met" if v <= ACOS_LIMIT * a else \
            f"**missed** by {100 * (v / a / ACOS_LIMIT - 1):.0f}%"
        lines.append(f"- {label}: `fs_distance_4096` at most {ACOS_LIMIT}× a loop of the C "
                     f"library's `acos` on the same normalised dot products ({fmt(a)} ns a "
                     f"point): {verdict} ({v / a:.2f}×); vyra's `crAcos` alone in the same "
                     f"loop {fmt(ns(medians, 'fs_distance_4096', 'vyra_acos'))} ns a point")
    inv = medians["inverse/vyra"]
    steps = int(inv["steps_run"])
    budget = 2 * steps * ns(medians, "mul", "vyra")
    r = ns(medians, "inverse", "vyra") / budget
    verdict = "met" if r <= 1.2 else f"**missed** by {100 * (r / 1.2 - 1):.0f}%"
    lines.append(f"- {label}: `inverse(1e-10, 15)` within 1.2× of 2 × {steps} steps run × one "
                 f"`mul` ({fmt(budget)} ns): {verdict} ({r:.2f}×)")
    chain = ns(medians, "mul_chain", "vyra")
    lines.append(f"- {label}: the same `inverse` against 2 × {steps} dependent products "
                 f"(`mul_chain`, {fmt(2 * steps * chain)} ns): "
                 f"{ns(medians, 'inverse', 'vyra') / (2 * steps * chain):.2f}×")
    speedup = ns(medians, "engine_step", "vyra") / ns(medians, "engine_step_batch_4096", "vyra")
    verdict = "met" if speedup >= 20 else f"**missed** by {100 * (1 - speedup / 20):.0f}%"
    lines.append(f"- {label}: `stepBatch` with a shared projector at least 20× the throughput "
                 f"of `step`: {verdict} ({speedup:.1f}×)")
    return lines


def measure_process(build, runs=PROCESS_RUNS):
    """Wall time and peak resident memory of vyra_check and the static hello world, runs
    interleaved so that both see the same load."""
    programs = {"vyra_check": os.path.join(build, "vyra_check"),
                "hello": os.path.join(build, "bench", "vyra_hello_static")}
    runner = os.path.join(build, "bench", "vyra_run_measured")
    samples = {name: {"wall": [], "rss": []} for name in programs}
    for _ in range(runs):
        for name, path in programs.items():
            out = subprocess.run([runner, path], check=True, capture_output=True, text=True)
            wall_ns, rss_kib, status = (int(field) for field in out.stdout.split())
            if status != 0:
                raise SystemExit(f"{path} exited with {status}")
            samples[name]["wall"].append(wall_ns / 1e9)
            samples[name]["rss"].append(rss_kib)
    result = {}
    for name, path in programs.items():
        result[name] = {
            "wall_ms": statistics.median(samples[name]["wall"]) * 1e3,
            "rss_kib": statistics.median(samples[name]["rss"]),
            "size": os.path.getsize(path),
        }
    ratios = [c / h for c, h in zip(samples["vyra_check"]["wall"], samples["hello"]["wall"])]
    result["wall_ratio"] = statistics.median(ratios)
    return result


def size_sections(path):
    out = subprocess.run(["size", "-A", path], capture_output=True, text=True).stdout
    sections = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].startswith(".") and parts[1].isdigit():
            sections[parts[0]] = int(parts[1])
    return sections


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{model}, {os.cpu_count()} logical CPUs, Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--default", required=True)
    parser.add_argument("--release", required=True)
    parser.add_argument("--command", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    builds = [("default preset (RelWithDebInfo)", args.default, "vyra_compare_bench"),
              ("Release build", args.release, "vyra_compare_bench"),
              ("a program compiled -O3 -march=native", args.default,
               "vyra_compare_bench_native")]
    results = [(label, *run_bench(build, program)) for label, build, program in builds]
    process = measure_process(args.default)

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "performance_notes.md")) as f:
        notes = f.read().strip()

    ctx = results[0][1]
    doc = ["# Performance", "",
           "Generated by `" + args.command + "` on "
           + datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
           + "; do not edit by hand (the notes at the end come from `bench/performance_notes.md`).",
           "",
           f"- Machine: {machine()}; shared with other work while measured, so only ratios "
           "taken in the same run are meaningful.",
           f"- Compiler: GCC {ctx.get('compiler', '?')}.",
           f"- Eigen {ctx.get('eigen', 'not found')}, glm {ctx.get('glm', 'not found')} "
           "(their default configuration, compiled in the same file with the same flags).",
           f"- Each number is the median of {REPETITIONS} repetitions of Google Benchmark's CPU "
           "time, repetitions interleaved at random across cases "
           "(`bench/vyra_compare_bench --benchmark_repetitions=5 "
           "--benchmark_enable_random_interleaving=true`).",
           "- The ratio is vyra's time over the other library's: below 1 means vyra is faster.",
           ""]
    for label, context, medians in results:
        doc += [f"## Kernels, {label}", "", f"Flags: `{context.get('flags', '?')}`; the "
                f"library takes its {context.get('library_path', '?')} path, this program's "
                f"inline bodies are {context.get('inline_width', '?')}.", "",
                kernel_table(context, medians), ""] + floor_lines(medians) + [
                "", f"## Engine, {label}", "", engine_table(medians), ""]

    doc += ["## Targets", "",
            "A verdict compares two medians of one run; differences of a few percent change "
            "sign from run to run on this shared machine, so a miss by less than about 5% "
            "is a tie.", ""]
    for label, context, medians in results:
        doc += targets(label, context, medians)
    doc += [""]

    check, hello = process["vyra_check"], process["hello"]
    sections = size_sections(os.path.join(args.default, "vyra_check"))
    code = sections.get(".text", 0)
    debug = sum(v for k, v in sections.items() if k.startswith(".debug"))
    doc += ["## The whole process", "",
            f"`build/vyra_check` (default preset) against a static hello world built with the "
            f"same flags (`bench/hello_static.cpp`), {PROCESS_RUNS} runs each, interleaved, "
            "output to /dev/null:", "",
            "| | wall time, median | peak resident memory, median | file size |",
            "|---|---:|---:|---:|",
            f"| `vyra_check` | {check['wall_ms']:.2f} ms | {check['rss_kib']:,} KiB | "
            f"{check['size']:,} bytes |",
            f"| static hello world | {hello['wall_ms']:.2f} ms | {hello['rss_kib']:,} KiB | "
            f"{hello['size']:,} bytes |",
            f"| ratio | {process['wall_ratio']:.1f}× (median of per-run ratios) | "
            f"{check['rss_kib'] / hello['rss_kib']:.1f}× | {check['size'] / hello['size']:.1f}× |",
            "",
            f"Of `vyra_check`'s size, {code:,} bytes are code (`.text`) and {debug:,} bytes debug "
            "information, which the error traces read at run time.", "",
            driver_cost.section(args.default),
            "## Notes", "", notes, ""]

    # The runner's section is written by bench/runner_bench.py; it stays as it was.
    runner_section = ""
    if os.path.exists(args.out):
        with open(args.out) as f:
            found = re.search(r"^## The check runner beside GoogleTest\n.*?(?=^## |\Z)", f.read(),
                              re.S | re.M)
        if found:
            runner_section = found.group(0)
    text = "\n".join(doc)
    if runner_section:
        text = text.replace("\n## Notes\n", "\n" + runner_section + "## Notes\n", 1)
    with open(args.out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
