#!/usr/bin/env python3
"""Turns the default format's benchmark run into bench/README.md's table: times, the
compressed sizes next to them, and the ratios. Stops when the plain search's stream
differs in size from the encoder's.

    build/bench/bench/cartpack_bench --benchmark_filter='^(default|reference|lz4hc_max|lz4)/' \
        --benchmark_out=default.json --benchmark_out_format=json
    python3 bench/default_ratios.py default.json
"""
import json
import sys

KINDS = ["random", "zeros", "two_letter", "tiles", "tiles_2", "tiles_3", "tilemap", "tilemap_2", "tilemap_3", "text",
         "text_2", "text_3", "font_2bpp", "hdma", "period_1000", "period_1500", "records"]


def main(path):
    with open(path) as f:
        run = json.load(f)
    seconds = {}
    rate = {}
    stream = {}
    for bench in run["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[bench["time_unit"]]
        # Names carry run settings after the kind ("/iterations:1"): keep group/what/kind.
        name = "/".join(bench["name"].split("/")[:3])
        seconds[name] = bench["real_time"] * scale
        rate[name] = bench.get("bytes_per_second", 0.0)
        stream[name] = int(bench.get("stream", 0))

    def ms(name):
        return seconds[name] * 1e3

    print(f"Measured {run['context']['date'][:10]} on {run['context']['num_cpus']} cores "
          f"({run['context']['mhz_per_cpu']} MHz), one run.")
    print()
    print("| data (64 KiB) | encode | its stream | LZ4 HC max | LZ4 HC stream | LZ4 HC max / encode | plain search "
          "| plain search / encode | decode | LZ4 decode | decode / LZ4 decode |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for kind in KINDS:
        ours = ms(f"default/encode/{kind}")
        lz4hc = ms(f"lz4hc_max/encode/{kind}")
        reference = ms(f"reference/encode/{kind}")
        decode = rate[f"default/decode/{kind}"] / 1e6
        lz4 = rate[f"lz4/decode/{kind}"] / 1e6
        if stream[f"reference/encode/{kind}"] != stream[f"default/encode/{kind}"]:
            sys.exit(f"{kind}: the plain search's stream differs from the encoder's")
        print(f"| {kind} | {ours:.3f} ms | {stream[f'default/encode/{kind}']} B | {lz4hc:.3f} ms "
              f"| {stream[f'lz4hc_max/encode/{kind}']} B | {lz4hc / ours:.2f} | {reference:.0f} ms | {reference / ours:.0f} "
              f"| {decode:.0f} MB/s | {lz4:.0f} MB/s | {decode / lz4:.2f} |")


if __name__ == "__main__":
    main(sys.argv[1])
