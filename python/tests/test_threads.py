"""The GIL is released while a codec runs: other Python threads go on meanwhile, and
threads encoding and decoding side by side get the same bytes as one thread alone."""

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import cartpack
from tool_runner import make_data


def test_other_threads_run_while_a_codec_runs():
    # With a long switch interval a thread waiting for the GIL runs only when the main
    # thread lets go of it: here, only inside the codec calls.
    work = [("default", make_data("repeats", 0x10000, seed=s)) for s in range(3)]
    work += [("gb", make_data("runs", 0x10000, seed=s)) for s in range(3)]
    image = bytes(16 << 20)
    counter = 0
    stop = threading.Event()

    def spin():
        nonlocal counter
        while not stop.is_set():
            counter += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.05)
    spinner = threading.Thread(target=spin)
    try:
        spinner.start()
        stop.wait(0.05)  # lets the spinner start and queue for the GIL
        counts = []
        for name, plain in work:
            before = counter
            cartpack.encode(name, plain)
            counts.append(counter - before)
        before = counter
        cartpack.find_nametable_calls(image)
        counts.append(counter - before)
    finally:
        stop.set()
        sys.setswitchinterval(interval)
        spinner.join()
    assert sum(counts) > 0, counts


def test_threads_get_the_same_bytes():
    jobs = [(name, make_data(kind, 0x2000, seed=seed))
            for name in cartpack.formats() for kind in ("repeats", "words", "noise") for seed in range(3)]
    alone = [cartpack.encode(name, plain) for name, plain in jobs]

    def round_trip(job):
        name, plain = job
        stream = cartpack.encode(name, plain)
        return stream, cartpack.decode(name, stream)[0][: len(plain)]

    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            results = list(pool.map(round_trip, jobs))
            assert [stream for stream, _ in results] == alone
            assert [plain for _, plain in results] == [plain for _, plain in jobs]
