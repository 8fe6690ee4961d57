"""The module gives the tool's bytes: every block of the demo image decoded and encoded
again, and the nametable scan, compared byte for byte with the built tool's results."""

import os
from pathlib import Path

import pytest

import cartpack
from tool_runner import EXAMPLES, demo_blocks, format_of, run_tool

DEMO = (EXAMPLES / "demo.rom").read_bytes()


def test_demo_blocks_decode_and_encode_as_the_tool_does():
    blocks = demo_blocks()
    assert len(blocks) >= len(cartpack.formats())
    script = "".join(f"{word} {offset:x} block_{offset:x}\n" for word, offset in blocks)
    stdout, stderr, status, _, files = run_tool(DEMO, script)
    assert (status, stderr) == (0, "")
    report = stdout.splitlines()
    plains = {}
    for (word, offset), line in zip(blocks, report, strict=True):
        plain, stream_length = cartpack.decode(format_of(word), memoryview(DEMO)[offset:])
        assert plain == files[f"block_{offset:x}"], word
        assert line == f"{offset:x} {offset + stream_length:x}", word
        plains[offset] = plain

    # Encoded again with a limit of 0: every stream goes to its side file, the image stays.
    script = "".join(f"{word.replace('decode', 'encode')} {offset:x} 0 block_{offset:x}\n" for word, offset in blocks)
    inputs = {f"block_{offset:x}": plain for offset, plain in plains.items()}
    _, _, status, image_after, files = run_tool(DEMO, script, inputs)
    assert status == 1 and image_after == DEMO
    for word, offset in blocks:
        stream = cartpack.encode(format_of(word), plains[offset])
        assert stream == files[f"block_{offset:x}.enc"], word

    # The shortest streams are the ones the tool's --optimal writes.
    _, _, status, image_after, files = run_tool(DEMO, script, inputs, options=["--optimal"])
    assert status == 1 and image_after == DEMO
    for word, offset in blocks:
        stream = cartpack.encode(format_of(word), plains[offset], optimal=True)
        assert stream == files[f"block_{offset:x}.enc"], word


def call(bank, address):
    """PEA bank, PEA address, PEA 2000, JSL $C00D49."""
    return bytes([0xF4, bank, 0, 0xF4, address & 0xFF, address >> 8, 0xF4, 0, 0x20, 0x22, 0x49, 0x0D, 0xC0])


def scan_images():
    yield "demo", DEMO
    # Calls back to back, a bank below $C0 that wraps, a lone JSL, and a call cut off by the end.
    yield "hand-made", (b"\x22\x49\x0d\xc0" + call(0xC3, 0x1234) + call(0xC0, 0x8000) + bytes(7)
                        + call(0xBF, 0x8000) + call(0xC1, 0xFFFF)[:-1])
    fixture = os.environ.get("CARTPACK_SCAN_FIXTURE")
    if fixture and Path(fixture).exists():
        yield "assembled", Path(fixture).read_bytes()


@pytest.mark.parametrize("name, image", list(scan_images()), ids=[name for name, _ in scan_images()])
def test_find_nametable_calls_prints_what_scan_sprite_prints(name, image):
    stdout, _, status, _, _ = run_tool(image, "scan_sprite\n")
    assert status == 0
    expected = [int(line.split()[1], 16) for line in stdout.splitlines()]
    assert expected, name
    assert cartpack.find_nametable_calls(image) == expected, name


def test_hand_made_calls():
    image = dict(scan_images())["hand-made"]
    assert cartpack.find_nametable_calls(image) == [0x31234, 0x8000, 0xFFFF8000]


def test_only_the_first_32_mib_are_scanned():
    image = bytearray(32 << 20)
    image[-13:] = call(0xC0, 0x1000)
    image += call(0xC0, 0x2000)  # cut by the 32 MiB mark, then one wholly past it
    image[(32 << 20) - 6:(32 << 20) + 7] = call(0xC0, 0x3000)
    assert cartpack.find_nametable_calls(image) == []
    assert cartpack.find_nametable_calls(memoryview(image)[: 32 << 20]) == []
    image[(32 << 20) - 13:32 << 20] = call(0xC0, 0x1000)
    assert cartpack.find_nametable_calls(image) == [0x1000]


@pytest.mark.parametrize("name", ["gba_lz77", "gba_rl"])
def test_scan_gba_gives_the_tools_finds(name):
    """Planted streams and pointers (aligned or not, from each ROM region): the module's
    finds are the tool's scan lines, with the declared sizes and stream lengths a decode gives."""
    image = bytearray(b"\xff" * 0x8000)
    plants = {0x1000: bytes(range(64)) * 3, 0x3000: b"AB" * 40 + b"C" * 200, 0x5000: b"\x00" * 32}
    for offset, plain in plants.items():
        stream = cartpack.encode(name, plain)
        image[offset:offset + len(stream)] = stream
    pointers = {0x1000: [0x11, 0x7FF0], 0x3000: [0x400], 0x5000: [0x23, 0x27]}
    for offset, positions in pointers.items():
        for index, position in enumerate(positions):
            image[position:position + 4] = (0x08000000 + 0x2000000 * index + offset).to_bytes(4, "little")
    finds = cartpack.scan_gba(bytes(image), name)
    expected = []
    for offset, plain in plants.items():
        plain_back, stream_length = cartpack.decode(name, bytes(image[offset:]))
        assert plain_back == plain
        expected.append((offset, len(plain), stream_length, pointers[offset]))
    assert finds == expected
    stdout, stderr, status, _, _ = run_tool(bytes(image), f"scan_{name}\n")
    assert (status, stderr) == (0, "")
    prefix = name[4:]
    assert stdout == "".join(
        f"decode_{name} {offset:x} {prefix}_{offset:x}.bin  # {len(found)} pointer{'s' if len(found) > 1 else ''}: "
        + " ".join(f"{p:x}" for p in found) + "\n"
        for offset, _, _, found in finds)
    assert cartpack.scan_gba(bytearray(image), name) == finds
    with pytest.raises(ValueError):
        cartpack.scan_gba(bytes(image), "gb")
