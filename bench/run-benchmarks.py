#!/usr/bin/env python3
"""Runs every benchmark program in build/bench/ and prints one table: measure, our figure, the reference
measured in the same run, the ratio, the goal and whether it is met.

    bench/run-benchmarks.py [--build DIR] [--goals FILE] [--cpu N] [--only PROGRAM ...]

The measures and their goals come from bench/goals.tsv (its head says how a row reads). Each program runs once
for the rows that want all cores and once, pinned to one core with taskset, for those that want one core,
each time limited to the benchmarks its rows name. A program of build/bench/ without rows runs whole and
reports each benchmark's time. The programs' own output goes to <build>/bench-run/<program>[-1core].log.

The rows of program "soak_driver" are the real game's frames: the soak driver (<build>/tools/soak_driver)
plays the built game folder headless in its frames mode, three times at 800 x 600 (each frame taken as its
median play, see typical_frames) and once to chapter 1's talk screen at 1600 x 1200, and each frame's time is
taken from its record (in <build>/bench-run/), less the time the game's threads waited for the processor (see
frame_rows). A row whose benchmark ends in ":*" stands for every
chapter or transition the run met; its measure's "{}" is filled in.

Exit status 1 when a goal is not met or a measure is missing, 2 when nothing could be run.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from collections import OrderedDict, defaultdict

FRAME_BUDGET_MS = 1000.0 / 60.0
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def read_goals(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    header = lines[0].split("\t")
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) == len(header) - 1 and header[-1] == "note":
            fields.append("")
        if len(fields) != len(header):
            sys.exit(f"{path}: row {number} has {len(fields)} fields, not {len(header)}")
        rows.append(dict(zip(header, fields)))
    return rows


def run_google_benchmark(program, names, pinned, cpu, log_path):
    """The program's results by benchmark name (each a dict of the JSON fields), or None when it failed."""
    # Absolute: a benchmark may change its working folder (into its fixture's data folder) before it writes.
    json_path = os.path.abspath(log_path[:-4] + ".json")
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


def play_frames(build, mode, size, pinned, cpu, log_path, seconds):
    """Plays the built game in the soak driver's frames mode; the record's "frame" lines as dicts."""
    driver = os.path.abspath(os.path.join(build, "tools", "soak_driver"))
    game = os.path.abspath(os.path.join(build, "gamedir"))
    if not os.access(driver, os.X_OK) or not os.path.isfile(os.path.join(game, "cfg", "init.ini")):
        return None
    with tempfile.TemporaryDirectory(prefix="bench-frames.") as work:
        copy = os.path.join(work, "game")
        shutil.copytree(game, copy, ignore=shutil.ignore_patterns("vngame"))
        init = os.path.join(copy, "cfg", "init.ini")
        with open(init, "rb") as f:
            lines = f.read().split(b"\n")
        # The run's own keys (no instance guard or save of another run met), and the window size asked.
        keys = {b"AppName": b"VnBenchFrames%d" % os.getpid(), b"UserDataDirectory": b"VnBenchFrames"}
        if size:
            keys[b"WindowWidth"], keys[b"WindowHeight"] = (b"%d" % n for n in size)
        lines = [line for line in lines if line.split(b"\t")[0].split(b" ")[0] not in keys]
        lines = [b"%s\t%s\r" % kv for kv in keys.items()] + lines
        with open(init, "wb") as f:
            f.write(b"\n".join(lines))
        if mode == "frames":
            data_page_of_48(os.path.join(copy, "cfg", "DataScene.ini"))
        record = os.path.join(work, "record.txt")
        env = dict(os.environ, ENGINE_VIDEO="none", ENGINE_AUDIO="null", ENGINE_MESSAGEBOX_ANSWER="yes",
                   XDG_DATA_HOME=os.path.join(work, "data"))
        command = [driver, copy, str(seconds), record, mode]
        if pinned:
            command = ["taskset", "-c", str(cpu)] + command
        with open(log_path, "w") as log:
            status = subprocess.run(command, cwd=copy, env=env, stdout=log, stderr=subprocess.STDOUT).returncode
        if status != 0 or not os.path.exists(record):
            return None
        shutil.copy(record, log_path[:-4] + ".record.txt")
        frames = []
        with open(record, encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.split()
                if len(fields) == 16 and fields[0] == "frame":
                    frames.append({"n": int(fields[2]), "work_ms": int(fields[3]) / 1e3, "wait_ms": int(fields[4]) / 1e3,
                                   "cpu_ms": int(fields[5]) / 1e3, "others_wait_ms": int(fields[15]) / 1e3,
                                   "chapter": int(fields[8]), "screen": int(fields[9]),
                                   "layers": fields[10], "scene": fields[11], "label": fields[12],
                                   "read_kb": int(fields[13]), "drawn": fields[14] == "1"})
        return frames


def data_page_of_48(path):
    """The data page's slot layout made 8 x 6, its slots closer together, so that one page holds 48."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    start = next(i for i, line in enumerate(lines) if line.strip() == b"#frame") + 1
    body = [i for i in range(start, len(lines)) if lines[i].strip() and not lines[i].startswith(b"//")]
    ending = b"\r" if lines[start].endswith(b"\r") else b""
    # Columns and rows, then after the files and the cells the origins and steps of frames and thumbnails.
    lines[body[0]] = b"8,6" + ending
    for step in (body[16], body[18], body[20]):
        lines[step] = b"76,56" + ending
    with open(path, "wb") as f:
        f.write(b"\n".join(lines))


def frame_cost(f):
    """A frame's figure: its time less its threads' waits for the processor, never less than the game
    thread's own processor time."""
    return max(f["cpu_ms"], f["work_ms"] - f["wait_ms"] - f["others_wait_ms"])


def typical_frames(plays):
    """The frames of several plays of the same run as one: each frame (by its number, the driver acting on
    the same frames in every play) as its median play among those that showed the same screen in it.

    One play's slowest frame can be a stall of the processor the program ran on rather than its own work:
    in a virtual machine the host may hold a virtual processor for tens of milliseconds, no steal time is
    reported, and the scheduler counts the held time as the game thread's own. A frame that costs that much
    in every play stays as slow here; a stall that hit it in one play only does not."""
    by_number = defaultdict(list)
    for play in plays:
        for f in play:
            by_number[f["n"]].append(f)
    screen = lambda f: (f["chapter"], f["screen"], f["layers"], f["scene"], f["label"])
    merged = []
    for number in sorted(by_number):
        shown = by_number[number]
        counts = defaultdict(int)
        for f in shown:
            counts[screen(f)] += 1
        most = max(counts.values())
        common = next(screen(f) for f in shown if counts[screen(f)] == most)
        same = sorted((f for f in shown if screen(f) == common), key=frame_cost)
        merged.append(same[len(same) // 2])
    return merged


def frame_rows(frames, talk_large):
    """The frame table's figures by benchmark name: each {"frame": ms}. A frame's figure is its time from
    the end of the loop's wait to the end of its drawing less the time the game thread was ready but waited
    for the processor (taken by another program on a busy machine) and the longest such wait of the game's
    other threads (a loader the frame waited for), as the soak's account of late frames has it; never less
    than the game thread's own processor time. Steady screens count the frames the loop drew (it leaves out
    the drawing of a frame that is late); the slowest-frame rows count every frame."""
    results = {}

    def put(name, values, how):
        if values:
            results[name] = {"frame": how(values), "frames": len(values)}

    put("title", [frame_cost(f) for f in frames if f["label"] == "title" and f["drawn"]], statistics.median)
    put("talk", [frame_cost(f) for f in frames if f["label"] == "talk" and f["drawn"]], statistics.median)
    if talk_large is not None:
        put("talk@1600x1200", [frame_cost(f) for f in talk_large if f["label"] == "talk" and f["drawn"]], statistics.median)
    put("datapage", [frame_cost(f) for f in frames if f["label"] == "datapage"], max)
    # A chapter's busiest frame: the screens (between two clicks of the player) outside transitions and
    # loads, each taken by its median drawn frame; the costliest of them.
    screens = defaultdict(list)
    for f in frames:
        if f["chapter"] > 0 and f["label"] in ("story", "talk") and f["layers"] == "-" and f["scene"] == "-" \
                and f["read_kb"] == 0 and f["drawn"]:
            screens[(f["chapter"], f["screen"])].append(frame_cost(f))
    busiest = defaultdict(float)
    for (chapter, _), values in screens.items():
        if len(values) >= 3:
            busiest[chapter] = max(busiest[chapter], statistics.median(values))
    for chapter in sorted(busiest):
        results[f"busiest:{chapter}"] = {"frame": busiest[chapter]}
    # A transition's slowest frame, of the talk layers' and the scene changes' apart; frames that read
    # files (loads, which the chapter-start and scene rows measure) and the data page's build are left out.
    slowest = defaultdict(float)
    for f in frames:
        if f["read_kb"] > 0 or f["label"] == "datapage":
            continue
        for name in (("story " + f["layers"]) if f["layers"] != "-" else None,
                     ("scene change " + f["scene"]) if f["scene"] != "-" else None):
            if name is not None:
                slowest[name] = max(slowest[name], frame_cost(f))
    for name in sorted(slowest):
        results[f"transition:{name}"] = {"frame": slowest[name]}
    return results


FRAME_PLAYS = 3


def run_soak_frames(build, pinned, cpu, log_dir):
    suffix = "-1core" if pinned else ""
    plays = []
    for play in range(FRAME_PLAYS):
        name = f"soak_frames{suffix}" + (f"-{play + 1}" if play else "")
        frames = play_frames(build, "frames", None, pinned, cpu, os.path.join(log_dir, name + ".log"), 900)
        if frames is None:
            return None
        plays.append(frames)
    frames = typical_frames(plays)
    large = play_frames(build, "frames-talk", (1600, 1200), pinned, cpu,
                        os.path.join(log_dir, f"soak_frames_1600x1200{suffix}.log"), 300)
    return frame_rows(frames, large)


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
    if measure == "frame":
        return entry.get("frame"), "ms"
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
    if any(r["program"] == "soak_driver" for r in rows):
        programs.append("soak_driver")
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
        if program == "soak_driver":
            print(f"playing the game for its frames{' on core %d' % args.cpu if pinned else ''} ...", file=sys.stderr,
                  flush=True)
            results[(program, pinned)] = run_soak_frames(args.build, pinned, args.cpu, log_dir)
            continue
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

    # Rows standing for every chapter or transition the run met.
    expanded = []
    for row in rows:
        if not row["benchmark"].endswith(":*"):
            expanded.append(row)
            continue
        prefix = row["benchmark"][:-1]
        run = results.get((row["program"], row["cores"] == "1")) or {}
        names = [n for n in run if n.startswith(prefix)]
        if not names:
            expanded.append(dict(row, measure=row["measure"].replace("{}", "*")))
        for name in names:
            expanded.append(dict(row, benchmark=name, measure=row["measure"].replace("{}", name[len(prefix):])))
    rows = expanded

    table = []
    notes = []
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
        note = row.get("note", "")
        if note:
            if note not in notes:
                notes.append(note)
            measure += f" ({notes.index(note) + 1})"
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
    if notes:
        print()
        for number, note in enumerate(notes, start=1):
            print(f"({number}) {note}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
