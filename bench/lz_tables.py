"""Makes bench/README.md's LZ family tables from a JSON run of bench/lz_bench.cpp:

    build/bench/bench/cartpack_bench --benchmark_filter='^lz_' \\
        --benchmark_out=lz.json --benchmark_out_format=json
    python3 bench/lz_tables.py lz.json [more.json ...]

Given several runs, each time is the least any run measured (the machine is shared:
other work only ever adds time).
"""

import json
import sys

MEMBERS = ["lz1", "lz2", "lz3", "lz5", "hal"]
# The whole-process goal per input, in milliseconds (lz3 on its 32 KiB).
GOALS = {"lz1": 14, "lz2": 14, "lz3": 19, "lz5": 30, "hal": 38}


def load(paths):
    runs = []
    for path in paths:
        with open(path, encoding="utf-8") as file:
            runs += json.load(file)["benchmarks"]
    rows = {}
    for run in runs:
        if "error_message" in run:
            continue
        parts = run["name"].split("/")
        group, member, kind = parts[0], parts[1], parts[2]
        key = (group, member, kind)
        if group == "lz_process":
            if run.get("aggregate_name") != "min":
                continue
            rows[key] = min(rows.get(key, run["real_time"]), run["real_time"])
        elif run.get("run_type", "iteration") == "iteration":
            if key not in rows or run["real_time"] < rows[key]["real_time"]:
                rows[key] = run
    return rows


def kinds_of(rows):
    kinds = []
    for group, member, kind in rows:
        if group == "lz_encode" and member == "lz1" and kind not in kinds:
            kinds.append(kind)
    return kinds


def speed_table(rows, kinds):
    print("| data | " + " | ".join(f"{m} encode | {m} whole run (goal {GOALS[m]} ms)" for m in MEMBERS) + " |")
    print("|---|" + "---|---|" * len(MEMBERS))
    worst = {m: 0.0 for m in MEMBERS}
    for kind in kinds:
        cells = []
        for m in MEMBERS:
            encode = rows[("lz_encode", m, kind)]["real_time"]
            whole = rows[("lz_process", m, kind)]
            worst[m] = max(worst[m], whole)
            mark = "" if whole <= GOALS[m] else " (over)"
            cells.append(f"{encode:.1f} ms | {whole:.1f} ms{mark}")
        print(f"| {kind} | " + " | ".join(cells) + " |")
    print()
    for m in MEMBERS:
        print(f"- {m}: slowest whole run {worst[m]:.1f} ms against a goal of {GOALS[m]} ms "
              f"({worst[m] / GOALS[m] * 100:.0f} % of it)")
    print()


def size_cell(stream):
    if stream == 0:
        return "too long for a block"
    return f"{stream} B" if stream <= 65536 else f"({stream} B: too long for a block)"


def size_table(rows, kinds):
    print("| data | lz1 | lz2 | lz5 | hal | default | default --optimal | gb --optimal "
          "| lz3 (first 32 KiB) | default --optimal (32 KiB) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for kind in kinds:
        cells = []
        for m in ("lz1", "lz2", "lz5", "hal"):
            cells.append(size_cell(int(rows[("lz_encode", m, kind)]["stream"])))
        first = rows[("lz_encode", "lz1", kind)]
        for counter in ("default", "default_opt", "gb_opt"):
            cells.append(size_cell(int(first[counter])))
        lz3 = rows[("lz_encode", "lz3", kind)]
        cells += [size_cell(int(lz3["stream"])), size_cell(int(lz3["default_opt"]))]
        print(f"| {kind} | " + " | ".join(cells) + " |")
    print()


def decode_table(rows, kinds):
    print("| data | " + " | ".join(MEMBERS) + " |")
    print("|---|" + "---|" * len(MEMBERS))
    for kind in kinds:
        cells = []
        for m in MEMBERS:
            run = rows.get(("lz_decode", m, kind))
            cells.append("-" if run is None or "bytes_per_second" not in run else f"{run['bytes_per_second'] / 1e6:.0f} MB/s")
        print(f"| {kind} | " + " | ".join(cells) + " |")
    print()


def main():
    rows = load(sys.argv[1:])
    kinds = kinds_of(rows)
    speed_table(rows, kinds)
    size_table(rows, kinds)
    decode_table(rows, kinds)


if __name__ == "__main__":
    main()
