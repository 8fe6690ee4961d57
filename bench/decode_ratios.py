#!/usr/bin/env python3
"""Turns two runs of the decoder benchmarks, one built from an earlier commit and one
from this one, into bench/README.md's decoder table: the default decoder against
LZ4_decompress_safe on LZ4 HC max streams of the same data, and gb's decoder before
and after. Figures are medians of the runs' repetitions; stream sizes come from the
later run (the streams are the same in both), and each run's decoders are weighed
against its own LZ4 figures (the LZ4 column is the later run's).

    F='^(default/decode|lz4/decode|gb/decode)/'
    before/cartpack_bench --benchmark_filter=$F --benchmark_repetitions=9 \
        --benchmark_out=before.json --benchmark_out_format=json
    build/bench/bench/cartpack_bench --benchmark_filter=$F --benchmark_repetitions=9 \
        --benchmark_out=after.json --benchmark_out_format=json
    python3 bench/decode_ratios.py before.json after.json

Either argument may be a comma-separated list of such files (runs taken in turn, so both
builds meet the same load); the medians are over all their repetitions.
"""
import json
import statistics
import sys

KINDS = ["text", "text_2", "text_3", "tiles", "tiles_2", "tiles_3", "tilemap", "tilemap_2", "tilemap_3",
         "font_2bpp", "hdma", "records", "two_letter", "random", "zeros", "period_1000", "period_1500"]


def load(paths):
    """Every repetition of every run in the comma-separated list of JSON files."""
    rates = {}
    counters = {}
    for path in paths.split(","):
        with open(path) as f:
            run = json.load(f)
        for bench in run["benchmarks"]:
            if bench.get("run_type") == "aggregate":
                continue
            name = "/".join(bench["name"].split("/")[:3])
            rates.setdefault(name, []).append(bench.get("bytes_per_second", 0.0) / 1e6)
            counters[name] = bench
    return {name: statistics.median(values) for name, values in rates.items()}, counters, run["context"]


def main(before_path, after_path):
    before, _, _ = load(before_path)
    after, counters, context = load(after_path)
    print(f"Measured {context['date'][:10]} on {context['num_cpus']} cores ({context['mhz_per_cpu']} MHz), "
          "medians of all repetitions.")
    print()
    print("| data (64 KiB) | default stream | LZ4 HC max stream | default before | default after | LZ4 decode "
          "| before / LZ4 | after / LZ4 | gb stream | gb before | gb after | gb after / before |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for kind in KINDS:
        name = f"default/decode/{kind}"
        if name not in after:
            continue
        lz4 = after[f"lz4/decode/{kind}"]
        lz4_before = before[f"lz4/decode/{kind}"]
        gb_stream = int(counters[f"gb/decode/{kind}"]["stream"])
        print(f"| {kind} | {int(counters[name]['stream'])} B | {int(counters[f'lz4/decode/{kind}']['stream'])} B "
              f"| {before[name]:.0f} MB/s | {after[name]:.0f} MB/s | {lz4:.0f} MB/s "
              f"| {before[name] / lz4_before:.2f} | {after[name] / lz4:.2f} "
              f"| {gb_stream} B | {before[f'gb/decode/{kind}']:.0f} MB/s | {after[f'gb/decode/{kind}']:.0f} MB/s "
              f"| {after[f'gb/decode/{kind}'] / before[f'gb/decode/{kind}']:.2f} |")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
