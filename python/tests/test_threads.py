"""The GIL is released while a codec runs: other Python threads go on meanwhile, threads
encoding (each with a workspace of its own) and decoding (or making and applying patches)
side by side get the same bytes as one thread alone, and a call whose input another
thread writes meanwhile works on the bytes as they were."""

import functools
import random
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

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


def test_eight_threads_encode_every_format_as_one_thread_does():
    # Each thread encodes with a workspace of its own, greedy and shortest streams of every
    # format side by side, on blocks as large as every format takes.
    jobs = [(name, make_data(kind, 0x7000, seed=seed), optimal)
            for name in cartpack.formats() for kind in ("repeats", "words", "noise")
            for seed in range(2) for optimal in (False, True)]
    alone = [cartpack.encode(name, plain, optimal=optimal) for name, plain, optimal in jobs]

    def encode(job):
        name, plain, optimal = job
        return cartpack.encode(name, plain, optimal=optimal)

    with ThreadPoolExecutor(max_workers=8) as pool:
        for turn in range(2):
            # Each turn starts the threads on a different mix of formats.
            order = list(range(turn, len(jobs), 2)) + list(range(1 - turn, len(jobs), 2))
            assert list(pool.map(encode, [jobs[k] for k in order])) == [alone[k] for k in order]


def test_threads_make_and_apply_the_same_patches():
    # Each patch being made has its own match indexes: patches made side by side are the
    # ones made alone.
    pairs = []
    for seed in range(6):
        original = make_data("repeats", 0x20000, seed=seed)
        modified = bytearray(original)
        rng = random.Random(seed)
        for _ in range(40):
            at = rng.randrange(len(modified) - 64)
            modified[at:at + 64] = rng.randbytes(64)
        pairs.append((original, bytes(modified) + rng.randbytes(0x1000)))
    jobs = [(kind, pair) for kind in ("bps", "ips") for pair in pairs]
    alone = [cartpack.make_patch(kind, *pair) for kind, pair in jobs]

    def patch_and_apply(job):
        kind, (original, modified) = job
        patch = cartpack.make_patch(kind, original, modified)
        return patch, cartpack.apply_patch(patch, original) == modified

    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(2):
            results = list(pool.map(patch_and_apply, jobs))
            assert [patch for patch, _ in results] == alone
            assert all(applied for _, applied in results)


def run_side_by_side(workers, writers):
    """Runs the writers until every worker is done; returns what the workers raised. A
    short switch interval gives a call back its GIL soon, and the writers more turns."""
    stop = threading.Event()
    errors = []

    def guarded(work):
        try:
            work()
        except BaseException as error:  # the caller's assert shows it
            errors.append(error)

    writer_threads = [threading.Thread(target=guarded, args=(functools.partial(writer, stop),)) for writer in writers]
    worker_threads = [threading.Thread(target=guarded, args=(w,)) for w in workers]
    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.0002)
    try:
        for thread in writer_threads + worker_threads:
            thread.start()
        for thread in worker_threads:
            thread.join()
    finally:
        stop.set()
        for thread in writer_threads:
            thread.join()
        sys.setswitchinterval(interval)
    return errors


def nametable_image(address):
    """A megabyte with calls that load blocks of bank $C1 at address, address + 1, ..."""
    image = bytearray(1 << 20)
    for i, position in enumerate(range(1000, len(image) - 13, 50000)):
        low = (address + i) & 0xFFFF
        image[position:position + 13] = bytes([0xF4, 0xC1, 0, 0xF4, low & 0xFF, low >> 8, 0xF4, 0, 0x20,
                                               0x22, 0x49, 0x0D, 0xC0])
    return bytes(image)


def rewritten_calls():
    """(id, call, the bytes it was given at one moment, at another): a writer swaps the two
    while the call runs, so its result must be the one for either."""
    for name in cartpack.formats():
        # The LZ family's shortest-stream search takes milliseconds on 4 KiB already.
        length = 0x1000 if name in ("lz1", "lz2", "lz3", "lz5", "hal") else 0x7000
        first, second = make_data("repeats", length, seed=4), make_data("runs", length, seed=4)
        streams = [cartpack.encode(name, first), cartpack.encode(name, second)]
        padded = [stream.ljust(max(map(len, streams)), b"\xa5") for stream in streams]
        yield f"decode-{name}", lambda data, name=name: cartpack.decode(name, data), padded
        yield f"encode-{name}", lambda data, name=name: cartpack.encode(name, data), [first, second]
    yield "find_nametable_calls", cartpack.find_nametable_calls, [nametable_image(0x1000), nametable_image(0x8000)]


@pytest.mark.parametrize("kind", ["bytearray", "readonly memoryview"])
@pytest.mark.parametrize("call, snapshots", [(c, s) for _, c, s in rewritten_calls()],
                         ids=[i for i, _, _ in rewritten_calls()])
def test_a_call_sees_the_bytes_as_they_were_while_another_thread_rewrites_them(call, snapshots, kind):
    expected = [call(snapshot) for snapshot in snapshots]
    assert expected[0] != expected[1]
    data = bytearray(snapshots[0])
    argument = data if kind == "bytearray" else memoryview(data).toreadonly()

    def swap(stop):
        while not stop.is_set():
            data[:] = snapshots[1]
            data[:] = snapshots[0]

    def call_often():
        for _ in range(150):
            result = call(argument)
            assert result in expected

    assert run_side_by_side([call_often] * 3, [swap]) == []


@pytest.mark.parametrize("name", cartpack.formats())
def test_encode_of_plain_another_thread_pokes_decodes_back_to_a_moment_of_it(name):
    # Two writers poke bytes of two values all over the plain bytes, a pass of one value,
    # then a pass of the other; every stream must decode to bytes of those two values.
    values = (0x41, 0x42)
    plain = bytearray(make_data("runs", 0x2000, seed=5).translate(bytes(values[i & 1] for i in range(256))))
    rng = random.Random(5)
    positions = [rng.randrange(len(plain)) for _ in range(5000)]

    def poke(stop, offset):
        passes = offset
        while not stop.is_set():
            value = values[passes & 1]
            for position in positions:
                plain[position] = value
            passes += 1

    def encode_often(optimal):
        for _ in range(40):
            stream = cartpack.encode(name, plain, optimal=optimal)
            decoded, stream_length = cartpack.decode(name, stream)
            assert stream_length == len(stream)
            assert len(decoded) == len(plain) and set(decoded) <= set(values)

    errors = run_side_by_side([lambda: encode_often(False), lambda: encode_often(True)],
                              [lambda stop: poke(stop, 0), lambda stop: poke(stop, 1)])
    assert errors == []
