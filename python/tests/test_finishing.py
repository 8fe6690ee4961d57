"""The finishing steps as the module offers them: fix_checksum() writes the bytes the
tool's --fix-checksum writes, make_patch() the patch its --patch writes, apply_patch()
makes of the original what the tool left; and patches that are not for the file at hand
are refused with a PatchError that says so."""

import random
import re
import warnings
import zlib

import pytest

import cartpack
from tool_runner import run_tool

HEADERS = {"LoROM": (0x7FC0, 0x20), "HiROM": (0xFFC0, 0x21), "ExHiROM": (0x40FFC0, 0x25)}


def cartridge(layout, size, copier=False, seed=0):
    """A seeded image of size bytes (a 512-byte copier header in front when copier) with a
    header for layout: printable title, the layout's map mode, a reset vector in ROM, and a
    stale checksum."""
    rng = random.Random(f"{layout}/{size}/{copier}/{seed}")
    rom = bytearray(rng.randbytes(size))
    at, mode = HEADERS[layout]
    rom[at:at + 0x40] = bytes(0x40)
    rom[at:at + 21] = b"CARTPACK PY TEST ROM "
    rom[at + 0x15] = mode
    rom[at + 0x1C:at + 0x20] = bytes.fromhex("cbed3412")  # complement, checksum 1234
    rom[at + 0x3C:at + 0x3E] = (0x8000).to_bytes(2, "little")
    return bytes(512) + bytes(rom) if copier else bytes(rom)


# A block the tool writes into the image at offset, so that the run changes it: eight
# bytes of sprite data at 100, or past the end (the image grows; the copier header is
# still told from the size before).
SPRITE = bytes(range(8))


def script_at(offset):
    return f"encode_sprite {offset:x} {offset + 0x100:x} block.bin\n"


CHECKSUM_CASES = {
    "LoROM": (cartridge("LoROM", 0x20000), 0x100),
    "HiROM": (cartridge("HiROM", 0x40000), 0x100),
    "LoROM, copier header": (cartridge("LoROM", 0x20000, copier=True), 0x300),
    "HiROM, 3 banks and a half": (cartridge("HiROM", 0x1C000), 0x100),
    "LoROM, grown past its end": (cartridge("LoROM", 0x20000, copier=True), 0x20200),
    "LoROM over 4 MiB": (cartridge("LoROM", 0x480000), 0x100),
    "ExHiROM": (cartridge("ExHiROM", 0x500000), 0x100),
}


@pytest.mark.parametrize("name", CHECKSUM_CASES)
def test_fix_checksum_writes_what_the_tools_fix_checksum_writes(name):
    start, offset = CHECKSUM_CASES[name]
    files = {"block.bin": SPRITE}
    _, stderr, status, changed, _ = run_tool(start, script_at(offset), files)
    assert (status, stderr) == (0, "")
    _, stderr, status, fixed, _ = run_tool(start, script_at(offset), files, options=["--fix-checksum"])
    assert status == 0
    line = re.fullmatch(r"Checksum: (\w+) header at ([0-9a-f]+): ([0-9a-f]{4}) -> ([0-9a-f]{4})( \(.*\))?\n", stderr)
    assert line, stderr

    image = bytearray(changed)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = cartpack.fix_checksum(image, original_size=len(start))
    assert image == fixed
    assert result == (line[1], int(line[2], 16), len(start) % 1024 == 512, int(line[3], 16), int(line[4], 16),
                      "not whole 32 KiB banks" not in stderr)
    # The tool's warning about the header emulators read is the module's UserWarning.
    expected = re.search(r"emulators read an image over 4 MiB as (\w+) and compare the checksum of the header at "
                         r"([0-9a-f]+)", stderr)
    assert [str(w.message) for w in caught] == ([] if expected is None else [
        f"fix_checksum: emulators read an image over 4 MiB as {expected[1]} and compare the checksum of the header "
        f"at {int(expected[2], 16)}, not this {result.layout} one"])


def test_fix_checksum_on_every_writable_buffer_and_twice():
    start = cartridge("LoROM", 0x20000)
    wanted = bytearray(start)
    first = cartpack.fix_checksum(wanted)
    assert first.old_checksum == 0x1234 and first.new_checksum ^ 0xFFFF == int.from_bytes(wanted[0x7FDC:0x7FDE], "little")
    # A second run finds its own checksum there and writes the same.
    assert cartpack.fix_checksum(wanted) == first._replace(old_checksum=first.new_checksum)
    for make in (bytearray, lambda b: memoryview(bytearray(b)), lambda b: __import__("array").array("B", b)):
        image = make(start)
        cartpack.fix_checksum(image)
        assert bytes(image) == wanted


def test_fix_checksum_writes_nothing_without_a_header_or_when_its_warning_is_an_error():
    for image in (bytearray(0x20000), bytearray(0x100)):
        before = bytes(image)
        with pytest.raises(ValueError, match="^fix_checksum: no cartridge header found in the image"):
            cartpack.fix_checksum(image)
        assert image == before
    image = bytearray(CHECKSUM_CASES["LoROM over 4 MiB"][0])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="emulators read an image over 4 MiB as ExLoROM"):
            cartpack.fix_checksum(image)
    assert image == CHECKSUM_CASES["LoROM over 4 MiB"][0]


PATCH_SCRIPTS = {
    "one block": script_at(0x100),
    "blocks and growth": script_at(0x100) + script_at(0x9000) + script_at(0x20000),
    "no change": "",
}


@pytest.mark.parametrize("kind", ["ips", "bps"])
@pytest.mark.parametrize("name", PATCH_SCRIPTS)
def test_make_patch_writes_the_tools_patch_and_apply_patch_makes_its_image(kind, name):
    start = cartridge("LoROM", 0x20000, seed=1)
    files = {"block.bin": SPRITE}
    _, _, status, changed, _ = run_tool(start, PATCH_SCRIPTS[name], files)
    assert status == 0
    _, stderr, status, image_after, written = run_tool(start, PATCH_SCRIPTS[name], files,
                                                       options=["--patch", f"out.{kind}"])
    assert status == 0 and image_after == start, stderr
    patch = cartpack.make_patch(kind, start, changed)
    assert patch == written[f"out.{kind}"]
    assert cartpack.apply_patch(patch, start) == changed
    assert cartpack.apply_patch(bytearray(patch), memoryview(start)) == changed


def bps(source_size, target_size, actions, source=b"", target=b""):
    """A hand-made BPS patch with the given head and actions and true CRC32s."""
    def number(value):
        out = bytearray()
        while True:
            low = value & 0x7F
            value >>= 7
            if value == 0:
                return bytes(out + bytes([low | 0x80]))
            out.append(low)
            value -= 1
    body = b"BPS1" + number(source_size) + number(target_size) + number(0) + actions
    body += zlib.crc32(source).to_bytes(4, "little") + zlib.crc32(target).to_bytes(4, "little")
    return body + zlib.crc32(body).to_bytes(4, "little")


ORIGINAL = cartridge("LoROM", 0x8000, seed=2)
MODIFIED = ORIGINAL[:0x100] + b"changed" + ORIGINAL[0x107:] + b"grown"
GOOD_BPS = cartpack.make_patch("bps", ORIGINAL, MODIFIED)
GOOD_IPS = cartpack.make_patch("ips", ORIGINAL, MODIFIED)


def damaged(patch, at):
    out = bytearray(patch)
    out[at] ^= 0x40
    return bytes(out)


@pytest.mark.parametrize("patch, original, status, message", [
    (b"", ORIGINAL, "not_a_patch", "patch is neither an IPS patch"),
    (b"UPS1" + bytes(20), ORIGINAL, "not_a_patch", "patch is neither an IPS patch"),
    (GOOD_IPS[:-3], ORIGINAL, "truncated", "the IPS patch is cut short or malformed at "),
    (GOOD_IPS[:12], ORIGINAL, "truncated", "the IPS patch is cut short or malformed at 5"),
    # A BPS patch for another file, another size of it, or itself damaged.
    (GOOD_BPS, ORIGINAL[:-1] + b"?", "wrong_source",
     f"the BPS patch is for another file: it was made from one with CRC32 {zlib.crc32(ORIGINAL):08x}, and original "
     f"(32768 bytes) has CRC32 {zlib.crc32(ORIGINAL[:-1] + b'?'):08x}"),
    (GOOD_BPS, ORIGINAL + b"?", "wrong_source", "the BPS patch is for another file"),
    (damaged(GOOD_BPS, 8), ORIGINAL, "damaged", f"the BPS patch is damaged: the CRC32 at {len(GOOD_BPS) - 4} says "),
    (GOOD_BPS[:-1], ORIGINAL, "damaged", "the BPS patch is damaged"),
    # True CRC32s, wrong actions: a copy from past the source, a target that comes out wrong.
    (bps(4, 4, bytes([0x80 | (3 << 2 | 2), 0x80 | (8 << 1)]), b"abcd"), b"abcd", "bad_reference",
     "the BPS patch's action at "),
    (bps(4, 4, bytes([0x80 | (3 << 2 | 0)]), b"abcd", b"abce"), b"abcd", "damaged", "the BPS patch is damaged"),
    (bps(4, 5, bytes([0x80 | (3 << 2 | 0)]), b"abcd", b"abcd"), b"abcd", "truncated", "the BPS patch is cut short"),
    # A head that asks for far more than any cartridge is refused before anything is made.
    (bps(4, 1 << 40, bytes([0x80 | (3 << 2 | 0)]), b"abcd"), b"abcd", "target_too_large",
     "the BPS patch makes a file of 1099511627776 bytes, more than the 268435456"),
])
def test_a_patch_not_for_this_file_is_refused(patch, original, status, message):
    with pytest.raises(cartpack.PatchError) as caught:
        cartpack.apply_patch(patch, original)
    assert caught.value.status == status
    assert str(caught.value).startswith("apply_patch: " + message), str(caught.value)
    assert str(caught.value).endswith("; nothing made")


def test_what_a_kind_cannot_express_is_refused():
    with pytest.raises(ValueError, match="^make_patch: modified is 3 bytes, shorter than the 4 of original, and an "
                                         "IPS patch cannot cut a file; make a 'bps' patch$"):
        cartpack.make_patch("ips", b"abcd", b"abc")
    far = bytearray(0x1000001)
    with pytest.raises(ValueError, match="at 16777216 or later, past what an IPS offset reaches"):
        cartpack.make_patch("ips", bytes(far), far[:-1] + b"x")
    assert cartpack.apply_patch(cartpack.make_patch("bps", b"abcd", b"abc"), b"abcd") == b"abc"


def test_an_ips_size_after_its_end_cuts_or_lengthens_the_file():
    assert cartpack.apply_patch(b"PATCH" + b"\x00\x00\x01\x00\x01Z" + b"EOF" + b"\x00\x00\x03", b"abcd") == b"aZc"
    assert cartpack.apply_patch(b"PATCHEOF\x00\x00\x06", b"abcd") == b"abcd\x00\x00"


def test_numpy_arrays_are_taken_by_every_function():
    numpy = pytest.importorskip("numpy")
    plain = numpy.frombuffer(bytes(range(64)) * 4, dtype=numpy.uint8)
    stream = cartpack.encode("gb", plain)
    assert cartpack.decode("gb", numpy.frombuffer(stream, dtype=numpy.uint8)) == (plain.tobytes(), len(stream))
    assert cartpack.find_nametable_calls(numpy.zeros(64, dtype=numpy.uint8)) == []
    original = numpy.frombuffer(ORIGINAL, dtype=numpy.uint8)
    modified = numpy.frombuffer(MODIFIED, dtype=numpy.uint8)
    for kind in ("ips", "bps"):
        patch = cartpack.make_patch(kind, original, modified)
        assert cartpack.apply_patch(numpy.frombuffer(patch, dtype=numpy.uint8), original) == MODIFIED
    image = numpy.frombuffer(bytearray(cartridge("LoROM", 0x20000)), dtype=numpy.uint8)
    wanted = bytearray(image.tobytes())
    assert cartpack.fix_checksum(image) == cartpack.fix_checksum(wanted)
    assert image.tobytes() == wanted


def test_format_info_tells_what_the_encoders_take():
    infos = [cartpack.format_info(name) for name in cartpack.formats()]
    assert [info.name for info in infos] == cartpack.formats()
    for info in infos:
        plain = bytes(info.group_size * 3)
        assert cartpack.decode(info.name, cartpack.encode(info.name, plain))[0][:len(plain)] == plain
        if info.group_size > 1:
            with pytest.raises(cartpack.EncodeError, match="not a multiple of"):
                cartpack.encode(info.name, bytes(info.group_size + 1))
        if info.max_plain_length < 0x10000:
            with pytest.raises(cartpack.EncodeError):
                cartpack.encode(info.name, bytes(info.max_plain_length + info.group_size))
        # Only a format whose shortest stream can differ has a second encoder.
        if not info.has_optimal:
            data = random.Random(info.name).randbytes(info.group_size * 64)
            assert cartpack.encode(info.name, data, optimal=True) == cartpack.encode(info.name, data)
    assert cartpack.format_info("sprite") == ("sprite", 8, 0x10000, False)
    assert cartpack.format_info("oni2").max_plain_length == 0x7FFF
