#!/usr/bin/env python3
"""The scans as whole runs of the tool beside `cat IMAGE > /dev/null` on the same file.

Writes a generated 16 MiB image (seeded noise with nametable calls and GBA streams and
pointers planted in it, no game data) and a one-line script per scan into a temporary
folder, then runs, in turn and round after round, cat and each tool given with each
script, the page cache warm, every process started the same way, its standard output
sent to /dev/null. Prints each command's median wall time and the median of its ratios
to the cat run of the same round, so load on the machine hits both alike.

    python3 bench/scan_vs_cat.py --cpu 8 build/default/cartpack [OTHER_BUILD/cartpack ...]

--cpu pins this script and every process it starts to one CPU. The folder is removed
at the end.
"""

import argparse
import os
import random
import statistics
import tempfile
import time

IMAGE_SIZE = 16 << 20
SCANS = ("scan_sprite", "scan_gba_lz77", "scan_gba_rl")


def make_image():
    noise = random.Random(20)
    image = bytearray(noise.randbytes(IMAGE_SIZE))
    # A nametable call (three PEAs, JSL $C0:0D49) every MiB.
    call = bytes([0xF4, 0xC1, 0x00, 0xF4, 0x00, 0x80, 0xF4, 0x00, 0x20, 0x22, 0x49, 0x0D, 0xC0])
    for at in range(1 << 19, IMAGE_SIZE - len(call), 1 << 20):
        image[at:at + len(call)] = call
    # 64 GBA streams of literals alone (LZ77 type 10h, run-length type 30h), 64 bytes
    # each, and a ROM pointer to each at an aligned place far from it.
    for n in range(64):
        at = (n * 251 + 7) * 1024
        if n % 2 == 0:
            stream = bytes([0x10, 64, 0, 0]) + b"".join(b"\x00" + bytes(8) for _ in range(8))
        else:
            stream = bytes([0x30, 64, 0, 0]) + bytes([0x3F]) + bytes(64)
        image[at:at + len(stream)] = stream
        pointer_at = IMAGE_SIZE - (n + 1) * 4096
        image[pointer_at:pointer_at + 4] = (0x08000000 + at).to_bytes(4, "little")
    return bytes(image)


def run_once(argv, sink):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, sink, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(argv)} failed: {status}")
    return elapsed / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tools", nargs="+", help="cartpack binaries to time")
    parser.add_argument("--cpu", type=int, help="the one CPU to run on")
    parser.add_argument("--rounds", type=int, default=60)
    args = parser.parse_args()
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    cat = "/bin/cat"
    tools = [os.path.abspath(tool) for tool in args.tools]
    with tempfile.TemporaryDirectory(prefix="cartpack-scan-") as folder:
        image = os.path.join(folder, "image.bin")
        with open(image, "wb") as out:
            out.write(make_image())
        commands = [("cat", [cat, image])]
        for scan in SCANS:
            script = os.path.join(folder, scan + ".txt")
            with open(script, "w") as out:
                out.write(scan + "\n")
            for i, tool in enumerate(tools):
                commands.append((f"{scan} [{i}]", [tool, image, script]))
        sink = os.open(os.devnull, os.O_WRONLY)
        try:
            times = {name: [] for name, _ in commands}
            ratios = {name: [] for name, _ in commands}
            for _ in range(3):  # the page cache warm, the binaries loaded
                for _, argv in commands:
                    run_once(argv, sink)
            for _ in range(args.rounds):
                cat_time = None
                for name, argv in commands:
                    elapsed = run_once(argv, sink)
                    cat_time = elapsed if name == "cat" else cat_time
                    times[name].append(elapsed)
                    ratios[name].append(elapsed / cat_time)
        finally:
            os.close(sink)
    for i, tool in enumerate(args.tools):
        print(f"[{i}] {tool}")
    print(f"{'command':<20} {'median ms':>10} {'/ cat (median of ratios)':>26}")
    for name, _ in commands:
        print(f"{name:<20} {statistics.median(times[name]):>10.2f} {statistics.median(ratios[name]):>26.2f}")


if __name__ == "__main__":
    main()
