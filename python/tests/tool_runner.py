"""Shared helpers of the Python tests: seeded data, the repository's paths and the built
tool run in a scratch folder, so the module's results can be held against the tool's."""

import os
import random
import subprocess
import tempfile
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("CARTPACK_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
BLOCK = 0x10000  # the most stream or plain bytes one block holds


def make_data(kind, size, seed):
    """Seeded plain data of one kind; the same arguments give the same bytes."""
    rng = random.Random(f"{kind}/{size}/{seed}")
    if kind == "zeros":
        return bytes(size)
    if kind == "noise":
        return rng.randbytes(size)
    if kind == "runs":
        out = bytearray()
        while len(out) < size:
            out += bytes([rng.randrange(256)]) * rng.randrange(1, 300)
        return bytes(out[:size])
    if kind == "repeats":
        words = [rng.randbytes(rng.randrange(2, 40)) for _ in range(12)]
        out = bytearray()
        while len(out) < size:
            out += rng.choice(words)
        return bytes(out[:size])
    if kind == "words":  # 16-bit words from a few values, as tile maps hold
        values = [rng.randrange(65536) for _ in range(5)]
        out = bytearray()
        while len(out) < size:
            out += rng.choice(values).to_bytes(2, "little")
        return bytes(out[:size])
    raise ValueError(kind)


def tool_path():
    exe = os.environ.get("CARTPACK_EXE")
    if not exe:
        pytest.skip("CARTPACK_EXE is not set: the tool to compare with is unknown (ctest sets it)")
    return exe


def run_tool(image, script, files=None, options=()):
    """Runs the tool on a copy of image with the script in a fresh scratch folder, which
    holds files (name -> bytes) beforehand. Returns (stdout, stderr, exit status, image
    after the run, {name: bytes} of every other file left); the folder is removed."""
    exe = tool_path()
    with tempfile.TemporaryDirectory(prefix="cartpack_py_") as folder:
        work = Path(folder)
        (work / "image.rom").write_bytes(image)
        (work / "script.txt").write_text(script)
        for name, data in (files or {}).items():
            (work / name).write_bytes(data)
        done = subprocess.run([exe, *options, "image.rom", "script.txt"], cwd=work, capture_output=True, text=True,
                              timeout=120, check=False)
        left = {p.name: p.read_bytes() for p in work.iterdir() if p.name not in ("image.rom", "script.txt")}
        return done.stdout, done.stderr, done.returncode, (work / "image.rom").read_bytes(), left


def demo_blocks():
    """(command word, offset) of every block the demo script decodes."""
    words = (EXAMPLES / "demo.txt").read_text().split()
    blocks = []
    i = 0
    while i < len(words):
        word = words[i]
        if word.startswith("decode"):
            blocks.append((word, int(words[i + 1], 16)))
            i += 3
        elif word.startswith("encode"):
            i += 4
        else:
            i += 1
    return blocks


def format_of(command_word):
    """The format a decode or encode command word names."""
    _, _, name = command_word.partition("_")
    return name or "default"
