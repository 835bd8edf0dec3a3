#!/usr/bin/env python3
"""Runs every benchmark program in build/bench/ and prints one table: measure, our figure, the reference
measured in the same run, the ratio, the goal and whether it is met.

    bench/run-benchmarks.py [--build DIR] [--goals FILE] [--cpu N] [--only PROGRAM ...]

The measures and their goals come from bench/goals.tsv (its head says how a row reads). Each program runs once
for the rows that want all cores and once, pinned to one core with taskset, for those that want one core,
each time limited to the benchmarks its rows name. A program of build/bench/ without rows runs whole and
reports each benchmark's time. The programs' own output goes to <build>/bench-run/<program>[-1core].log.
Exit status 1 when a goal is not met or a measure is missing, 2 when nothing could be run.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from collections import OrderedDict

FRAME_BUDGET_MS = 1000.0 / 60.0
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def read_goals(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    header = lines[0].split("\t")
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != len(header):
            sys.exit(f"{path}: row {number} has {len(fields)} fields, not {len(header)}")
        rows.append(dict(zip(header, fields)))
    return rows


def run_google_benchmark(program, names, pinned, cpu, log_path):
    """The program's results by benchmark name (each a dict of the JSON fields), or None when it failed."""
    json_path = log_path[:-4] + ".json"
    command = [program, f"--benchmark_out={json_path}", "--benchmark_out_format=json"]
    if names is not None:
        command.append("--benchmark_filter=^(" + "|".join(re.escape(n) for n in sorted(names)) + ")$")
    if pinned:
        command = ["taskset", "-c", str(cpu)] + command
    with open(log_path, "w") as log:
        status = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT).returncode
    if status != 0 or not os.path.exists(json_path):
        return None
    with open(json_path) as f:
        data = json.load(f)
    results = {}
    for entry in data.get("benchmarks", []):
        # With repetitions the median stands for the run; without, the single iteration entry does.
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name = entry.get("run_name", entry["name"]) if entry.get("run_type") == "aggregate" else entry["name"]
        if entry.get("error_occurred"):
            entry = dict(entry, failed=entry.get("error_message", "error"))
        results[name] = entry
    return results


def run_lua_table(program, pinned, cpu, log_path):
    """squirrel_lua_bench prints its own table: case, ours ms, Lua ms, ratio, goal."""
    command = [program]
    if pinned:
        command = ["taskset", "-c", str(cpu)] + command
    output = subprocess.run(command, capture_output=True, text=True)
    with open(log_path, "w") as log:
        log.write(output.stdout + output.stderr)
    results = {}
    for line in output.stdout.splitlines():
        m = re.match(r"^(.*?)\s+(-?[0-9.]+)\s+(-|-?[0-9.]+)\s+(-|[0-9.]+)\s+[0-9.]+", line)
        if m:
            ours = float(m.group(2))
            theirs = None if m.group(3) == "-" else float(m.group(3))
            results[m.group(1).strip()] = {"ours": ours, "lua": theirs}
    return results if output.returncode == 0 else None


def figure(measure, entry):
    """(value, unit) of a figure measure for one benchmark's result."""
    if entry is None or "failed" in entry:
        return None, ""
    if measure == "time":
        return entry["real_time"] * TO_MS[entry.get("time_unit", "ns")], "ms"
    if measure == "cpu":
        return entry["cpu_time"] * TO_MS[entry.get("time_unit", "ns")], "ms"
    if measure == "items/s":
        return entry.get("items_per_second"), "/s"
    if measure == "bytes/s":
        return entry.get("bytes_per_second"), "B/s"
    if measure.startswith("counter:"):
        name = measure[len("counter:"):]
        return entry.get(name), ("ms" if name.endswith("_ms") else "")
    if measure.startswith("lua:"):
        return entry.get(measure[len("lua:"):]), "ms"
    raise ValueError(f"unknown figure {measure}")


def show(value, unit=""):
    if value is None:
        return "-"
    magnitude = abs(value)
    if unit == "ms" and 0 < magnitude < 0.1:
        value, unit = (value * 1e3, "us") if magnitude >= 1e-4 else (value * 1e6, "ns")
        magnitude = abs(value)
    if unit in ("/s", "B/s") and magnitude >= 1e3:
        for factor, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
            if magnitude >= factor:
                return f"{value / factor:.3g} {prefix}{unit}"
    text = f"{value:.3g}" if magnitude < 1e5 else f"{value:.4g}"
    return f"{text} {unit}".strip()


def judge(goal, value):
    if goal == "-" or value is None:
        return "-" if goal == "-" else "MISSING"
    m = re.match(r"^(<=|<|>=|>)\s*([0-9.eE+-]+)$", goal)
    if not m:
        return "?"
    op, limit = m.group(1), float(m.group(2))
    met = {"<=": value <= limit, "<": value < limit, ">=": value >= limit, ">": value > limit}[op]
    return "met" if met else "NOT MET"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--goals", default=os.path.join(here, "goals.tsv"))
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the core one-core measures are pinned to (default: the highest this process may use)")
    parser.add_argument("--only", nargs="*", help="run only these programs")
    args = parser.parse_args()

    bench_dir = os.path.join(args.build, "bench")
    if not os.path.isdir(bench_dir):
        sys.exit(f"{bench_dir} not found: build the benchmarks first (cmake --build {args.build})")
    if shutil.which("taskset") is None:
        sys.exit("taskset not found (util-linux): the one-core measures need it")
    rows = read_goals(args.goals)
    programs = sorted(f for f in os.listdir(bench_dir)
                      if f.endswith("_bench") and os.access(os.path.join(bench_dir, f), os.X_OK))
    if args.only:
        programs = [p for p in programs if p in args.only]
        rows = [r for r in rows if r["program"] in args.only]
    if not programs:
        sys.exit(2)
    log_dir = os.path.join(args.build, "bench-run")
    os.makedirs(log_dir, exist_ok=True)

    # What each program must run, per core setting: the rows' benchmarks and their references.
    wanted = OrderedDict()
    for row in rows:
        pinned = row["cores"] == "1"
        names = wanted.setdefault((row["program"], pinned), set())
        names.add(row["benchmark"])
        if row["reference"].startswith("bench:"):
            names.add(row["reference"][len("bench:"):])
    for program in programs:
        if not any(p == program for p, _ in wanted):
            wanted[(program, False)] = None  # no rows: run it whole

    results = {}
    for (program, pinned), names in wanted.items():
        path = os.path.join(bench_dir, program)
        if not os.access(path, os.X_OK):
            results[(program, pinned)] = None
            continue
        log_path = os.path.join(log_dir, program + ("-1core" if pinned else "") + ".log")
        print(f"running {program}{' on core %d' % args.cpu if pinned else ''} ...", file=sys.stderr, flush=True)
        if program == "squirrel_lua_bench":
            results[(program, pinned)] = run_lua_table(path, pinned, args.cpu, log_path)
        else:
            results[(program, pinned)] = run_google_benchmark(path, names, pinned, args.cpu, log_path)

    table = []
    failures = 0
    for row in rows:
        run = results.get((row["program"], row["cores"] == "1"))
        entry = run.get(row["benchmark"]) if run else None
        ours, unit = figure(row["ours"], entry)
        ref_spec = row["reference"]
        ref, ref_unit = None, ""
        if ref_spec == "budget":
            ref, ref_unit = FRAME_BUDGET_MS, "ms"
        elif ref_spec.startswith("bench:"):
            ref, ref_unit = figure(row["ours"], run.get(ref_spec[len("bench:"):]) if run else None)
        elif ref_spec != "-":
            ref, ref_unit = figure(ref_spec, entry)
        ratio = None
        if row["ratio"] == "ours/ref":
            ratio = ours / ref if ours is not None and ref else None
        elif row["ratio"] != "-":
            ratio, _ = figure(row["ratio"], entry)
        verdict = judge(row["goal"], ratio if row["ratio"] != "-" else ours)
        if verdict in ("NOT MET", "MISSING"):
            failures += 1
        measure = row["measure"] + (" [1 core]" if row["cores"] == "1" else "")
        table.append((measure, show(ours, unit), show(ref, ref_unit) if ref_spec != "-" else "-",
                      show(ratio), row["goal"], verdict, row["issue"]))
    # Programs without rows: each benchmark's time.
    for (program, pinned), names in wanted.items():
        if names is not None:
            continue
        run = results.get((program, pinned))
        if not run:
            table.append((program, "-", "-", "-", "-", "MISSING", ""))
            failures += 1
            continue
        for name, entry in run.items():
            ours, unit = figure("time", entry)
            table.append((f"{program}: {name}", show(ours, unit), "-", "-", "-", "-", ""))

    headers = ("measure", "ours", "reference", "ratio", "goal", "", "issue")
    widths = [max(len(str(r[i])) for r in table + [headers]) for i in range(len(headers))]
    line = lambda r: "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                               for i, (c, w) in enumerate(zip(r, widths))).rstrip()
    print(line(headers))
    for r in table:
        print(line(r))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
