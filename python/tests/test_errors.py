"""DecodeError and EncodeError: their attributes, and messages in the tool's own words,
checked against the lines the tool prints for the same bytes (whose numbers are hex,
where Python's are decimal)."""

import re

import pytest

import cartpack
from tool_runner import BLOCK, run_tool

# format, stream, status, stream_offset, partial
DECODE_FAULTS = [
    ("default", "03 41 42", "truncated", 0, b""),  # a literal one byte short
    ("default", "02 41 42 80", "truncated", 3, b"AB"),  # a run without its count
    ("default", "41", "truncated", 0, b""),  # literal: not all of its bytes
    ("gb", "00 04 01 41 85 09", "bad_reference", 4, b"A"),  # a copy from 9 back, after 1 byte
    ("gb", "00 05 03 41", "truncated", 2, b""),
    ("rampart", "05 41 85 41 42", "truncated", 2, b"AAAAA"),
    ("gyruss", "7f 01 02", "truncated", 0, b""),
    ("oni2", "10 00 ff", "truncated", 3, bytes(4)),  # 8 bytes counted, the bits of 4 there
    ("sprite", "0f 41 01 02", "truncated", 0, b""),
    ("nametable", "01 ff ff", "truncated", 0, b""),
    ("gba_lz77", "1f 04 00 00 00 41 42 43 44", "bad_header", 0, b""),  # reserved bits set
    ("gba_rl", "3a 01 00 00 00 41 00 00", "bad_header", 0, b""),
    ("gba_lz77", "10 04 00 00 40 41 00 01", "bad_reference", 6, b"A"),  # 2 back after 1 byte
    ("gba_lz77", "10 08 00 00 00 41 42", "truncated", 7, b"AB"),
    ("gba_rl", "30 08 00 00 83 41", "truncated", 6, b"A" * 6),
]


def in_tool_numbers(message):
    """The message with its decimal numbers written in hex, as the tool's lines write them."""
    return re.sub(r"\b\d+\b", lambda number: f"{int(number[0]):x}", message)


def faulty_streams():
    for name, stream, status, offset, partial in DECODE_FAULTS:
        yield name, bytes.fromhex(stream), status, offset, partial
    # The decoded data would pass 64 KiB: runs of 3ff bytes, 41 of them.
    yield "default", b"\x83\xff\x41" * 0x41 + b"\x00", "output_full", 3 * 0x40, b"A" * (0x3FF * 0x40)
    # A GBA header that declares more than a block: its first 64 KiB are decoded.
    yield "gba_rl", b"\x30\x00\x00\x02" + b"\xff\x41" * 0x200, "output_full", 4 + 2 * 504, b"A" * 0x10000


@pytest.mark.parametrize("name, stream, status, offset, partial", list(faulty_streams()),
                         ids=[f"{name}-{status}-{offset:x}" for name, _, status, offset, _ in faulty_streams()])
def test_decode_error_says_why_where_and_what_was_decoded(name, stream, status, offset, partial):
    with pytest.raises(cartpack.DecodeError) as caught:
        cartpack.decode(name, stream)
    error = caught.value
    assert isinstance(error, ValueError)
    assert (error.status, error.stream_offset) == (status, offset)
    assert error.partial == partial
    # The tool's line for the same stream at offset 0, its output file named partial.
    word = "decode" if name == "default" else f"decode_{name}"
    _, stderr, status_code, _, files = run_tool(stream, f"{word} 0 partial\n")
    assert status_code == 1
    assert files["partial"] == error.partial
    tool_line = stderr.splitlines()[0].replace("the end of the image", "the end of the data")
    assert tool_line == "Error: " + in_tool_numbers(str(error)).replace(f"{word}: ", f"{word} at 0: ", 1)


# format, plain, status
REFUSALS = [
    ("sprite", bytes(0x1F3), "bad_length"),
    ("nametable", bytes(0x21), "bad_length"),
    ("oni2", bytes(0x8000), "input_too_long"),
    ("default", bytes(BLOCK + 1), "input_too_long"),
    ("gb", bytes(range(256)) * 0x100, "output_full"),
    ("rampart", bytes(range(256)) * 0x100, "output_full"),
]


@pytest.mark.parametrize("name, plain, status", REFUSALS, ids=[f"{name}-{status}" for name, _, status in REFUSALS])
def test_encode_refusal_uses_the_tools_words(name, plain, status):
    with pytest.raises(cartpack.EncodeError) as caught:
        cartpack.encode(name, plain)
    assert caught.value.status == status
    word = "encode" if name == "default" else f"encode_{name}"
    image = bytes(range(256))
    _, stderr, status_code, image_after, files = run_tool(image, f"{word} 0 7fffffff plain\n", {"plain": plain})
    assert status_code == 1 and image_after == image and set(files) == {"plain"}
    message = in_tool_numbers(str(caught.value)).replace(f"{word}: ", f"{word} at 0: ", 1)
    assert stderr.splitlines()[0] == f"Error: {message}; nothing written"


@pytest.mark.parametrize("call, message", [
    (lambda: cartpack.decode("default", b"\x0c" + b"A" * 12 + b"\x80"),
     "decode: the token at 13 runs past the end of the data at 14; partial holds the 12 bytes decoded before it"),
    (lambda: cartpack.decode("default", b"\x83\xff\x41" * 0x41 + b"\x00"),
     "decode: the token at 192 would take the decoded data past 65536 bytes; partial holds the 65472 bytes decoded"
     " before it"),
    (lambda: cartpack.encode("oni2", bytes(0x8000)),
     "encode_oni2: plain is 32768 bytes, more than the 32767 the oni2 format can count"),
    (lambda: cartpack.encode("sprite", bytes(0x1F3)), "encode_sprite: plain is 499 bytes, not a multiple of 8"),
    (lambda: cartpack.encode("gb", bytes(BLOCK + 1)), "encode_gb: plain is longer than 65536 bytes, the most one block holds"),
], ids=["truncated", "output_full", "input_too_long", "bad_length", "past-a-block"])
def test_numbers_in_messages_are_decimal(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == message
