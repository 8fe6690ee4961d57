"""The LZ family through the module: hand-built streams of every member decoded, the one
encoder behind both encode modes, and the error a copy outside the decoded bytes gets."""

import pytest

import cartpack

LZ_FAMILY = ["lz1", "lz2", "lz3", "lz5", "hal"]

# 4 letters, a copy of 28 from the start, a fill of 6, an increasing fill of 5 twice.
TILES = b"ABCD" * 8 + b"E" * 6 + b"12345" * 2

STREAMS = [
    ("lz1", "02 41 42 43 81 01 00 ff", "41 42 43 42 43"),  # the address low byte first
    ("lz3", "01 12 34 a1 81 c2 80 62 ff", "12 34 48 2c 2c 48 34 00 00 00"),  # bit-reversed, backward, zeros
    ("lz5", "01 12 34 fc 03 02 c1 01 ff", "12 34 ed cb 12 34 34 34"),  # command 7 inverts, 6 from 1 back
    ("hal", "41 5a 17 c2 00 03 ff", "5a 17 5a 17 17 5a 17"),  # pairs, a backward copy from address 3
]


def test_the_family_follows_the_seven_formats():
    assert cartpack.formats()[7:12] == LZ_FAMILY


@pytest.mark.parametrize("name, stream, plain", STREAMS, ids=[row[0] for row in STREAMS])
def test_hand_built_streams_decode(name, stream, plain):
    decoded, length = cartpack.decode(name, bytes.fromhex(stream) + b"\x00\x41")
    assert (decoded.hex(" "), length) == (plain, len(bytes.fromhex(stream)))


def test_an_lz1_stream_read_as_lz2_copies_from_past_the_output():
    with pytest.raises(cartpack.DecodeError) as raised:
        cartpack.decode("lz2", bytes.fromhex("02 41 42 43 81 01 00 ff"))
    error = raised.value
    assert (error.status, error.stream_offset, error.partial) == ("bad_reference", 4, b"ABC")
    assert str(error) == ("decode_lz2: the copy at 4 reaches outside the bytes decoded before it; "
                          "partial holds the 3 bytes decoded before it")


@pytest.mark.parametrize("name", LZ_FAMILY)
def test_one_encoder_writes_the_shortest_stream_either_way(name):
    stream = cartpack.encode(name, TILES)
    assert cartpack.encode(name, TILES, optimal=True) == stream
    expected = {"lz3": "03 41 42 43 44 9b 83 25 45 04 31 32 33 34 35 84 84 ff",
                "lz5": "63 41 db 04 25 45 64 31 64 31 ff"}.get(name, "63 41 9b 00 00 25 45 64 31 64 31 ff")
    assert stream.hex(" ") == expected
    assert cartpack.decode(name, stream) == (TILES, len(stream))
