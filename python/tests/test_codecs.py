"""Every format through the module: round trips, the bytes-likes it reads in place, and the
errors a wrong argument gets."""

import array
import mmap
import tempfile
import tracemalloc

import pytest

import cartpack
from tool_runner import BLOCK, make_data

def plain_lengths(name):
    """Lengths from none to the longest the format's encoder takes, in whole groups."""
    group, longest = cartpack.plain_lengths(name)
    longest = longest // group * group
    return sorted({0, group, 7 * group, 1000 // group * group, longest})


@pytest.mark.parametrize("optimal", [False, True], ids=["greedy", "optimal"])
@pytest.mark.parametrize("name", cartpack.formats())
@pytest.mark.parametrize("kind", ["zeros", "noise", "runs", "repeats", "words"])
def test_every_format_round_trips(name, kind, optimal):
    for length in plain_lengths(name):
        plain = make_data(kind, length, seed=1)
        try:
            stream = cartpack.encode(name, plain, optimal=optimal)
        except cartpack.EncodeError as error:
            # Data the format hardly compresses may need more than a block at the longest inputs.
            assert error.status == "output_full" and length > 60000 and kind != "zeros", (name, kind, length)
            continue
        if optimal:  # never longer than the original compressor's stream
            try:
                assert len(stream) <= len(cartpack.encode(name, plain)), (name, kind, length)
            except cartpack.EncodeError as error:
                assert error.status == "output_full", (name, kind, length)
        decoded, stream_length = cartpack.decode(name, stream + b"\xa5" * 64)
        assert stream_length == len(stream), (name, kind, length)
        if name == "oni2":  # odd lengths gain a 00, an empty file decodes to one group of 00 00
            assert decoded[:length] == plain and set(decoded[length:]) <= {0} and len(decoded) == max(2, length + length % 2)
        else:
            assert decoded == plain, (name, kind, length)


@pytest.mark.parametrize("name", cartpack.formats())
def test_plain_lengths_are_what_the_encoder_takes(name):
    group, longest = cartpack.plain_lengths(name)
    assert longest % group == 0
    cartpack.encode(name, bytes(longest))
    with pytest.raises(cartpack.EncodeError) as caught:
        cartpack.encode(name, bytes(longest + group))
    assert caught.value.status == "input_too_long"
    if group > 1:
        with pytest.raises(cartpack.EncodeError) as caught:
            cartpack.encode(name, bytes(group + 1))
        assert caught.value.status == "bad_length"


def test_optimal_streams_are_shorter_where_the_format_allows():
    # Tilemap-like data: the shortest gb stream beats the greedy one.
    plain = make_data("words", 4096, seed=3)
    greedy = cartpack.encode("gb", plain)
    shortest = cartpack.encode("gb", plain, optimal=True)
    assert len(shortest) < len(greedy)
    assert cartpack.decode("gb", shortest)[0] == plain
    assert cartpack.encode("gb", plain, True) == shortest  # positional too, and the same bytes again


def test_odd_oni2_plain_gains_a_zero_byte():
    decoded, _ = cartpack.decode("oni2", cartpack.encode("oni2", b"\x12\x34\x56"))
    assert decoded == b"\x12\x34\x56\x00"


def test_data_past_64_kib_is_not_read():
    # Literal tokens that never end: the decoder stops at the 64 KiB mark, whatever follows.
    stream = (b"\x7f" + b"\x41" * 0x7F) * 0x300
    with pytest.raises(cartpack.DecodeError) as caught:
        cartpack.decode("default", stream + b"\x00")
    assert caught.value.status == "truncated"
    assert str(caught.value).startswith("decode: the stream does not end within the 65536 bytes read;")
    assert caught.value.partial == b"\x41" * (0x7F * (BLOCK // 0x80))


def bytes_likes(data):
    """The kinds of bytes-like object a caller hands over, each holding data."""
    with tempfile.TemporaryFile() as file:
        file.write(data)
        file.flush()
        mapped = mmap.mmap(file.fileno(), 0)
    words = array.array("H")
    words.frombytes(data)
    return {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(b"\xee" + data)[1:],
        "readonly memoryview": memoryview(bytearray(data)).toreadonly(),
        "mmap": mapped,
        "array B": array.array("B", data),
        "array H": words,
    }


def test_every_bytes_like_is_read_as_its_bytes():
    plain = make_data("words", 32 * 20, seed=2)
    stream = cartpack.encode("nametable", plain)
    for kind, data in bytes_likes(stream + b"\x00" * (len(stream) % 2)).items():
        assert cartpack.decode("nametable", data) == (plain, len(stream)), kind
    for kind, data in bytes_likes(plain).items():
        assert cartpack.encode("nametable", data) == stream, kind
    image = bytes(100) + bytes.fromhex("f4c300f43412f40020 22490dc0") + bytes(1)
    for kind, data in bytes_likes(image).items():
        assert cartpack.find_nametable_calls(data) == [0x31234], kind


def test_big_inputs_are_read_in_place():
    # 16 MiB that a copy into bytes would show in the traced peak.
    image = bytearray(16 << 20)
    image[0] = 0xFF  # an empty rampart block
    image[-13:] = bytes.fromhex("f4c000f40080f40020 22490dc0")
    tracemalloc.start()
    try:
        assert cartpack.find_nametable_calls(image) == [0x8000]
        assert cartpack.decode("rampart", image) == (b"", 1)
        with pytest.raises(cartpack.DecodeError) as caught:  # runs of nothing, up to the 64 KiB mark
            cartpack.decode("rampart", memoryview(image)[1 << 20:])
        assert (caught.value.status, caught.value.stream_offset) == ("truncated", BLOCK)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < (1 << 20), peak


def released_memoryview():
    view = memoryview(bytearray(b"abc"))
    view.release()
    return view


def closed_mmap():
    mapped = mmap.mmap(-1, 16)
    mapped.close()
    return mapped


UnknownFormat = cartpack.UnknownFormatError


@pytest.mark.parametrize("call, error, message", [
    (lambda: cartpack.decode("lz77", b""), UnknownFormat,
     "unknown format 'lz77'; the formats are " + ", ".join(cartpack.formats())),
    (lambda: cartpack.encode("", b""), UnknownFormat, "unknown format ''; the formats are default, gb,"),
    (lambda: cartpack.format_info("GB"), UnknownFormat, "unknown format 'GB'; the formats are default, gb,"),
    # A name that is no valid text is an unknown format like any other.
    (lambda: cartpack.decode(b"gb", b""), UnknownFormat, "unknown format b'gb'; the formats are default, gb,"),
    (lambda: cartpack.encode("g\udcffb", b""), UnknownFormat, "unknown format 'g\\udcffb'; the formats are default, gb,"),
    (lambda: cartpack.make_patch("ups", b"", b""), UnknownFormat, "unknown patch kind 'ups'; the kinds are ips, bps"),
    (lambda: cartpack.decode(bytearray(b"gb"), b""), TypeError, "decode() format must be a str, a format name such as"),
    (lambda: cartpack.encode(None, b""), TypeError, "encode() format must be a str, a format name such as 'gb', not NoneType"),
    (lambda: cartpack.make_patch(b"ips", b"", b""), TypeError, "make_patch() kind must be a str, 'ips' or 'bps', not bytes"),
    (lambda: cartpack.decode("gb", "00 02"), TypeError,
     "decode() data must be a bytes-like object (bytes, bytearray, memoryview, mmap, array), not str"),
    (lambda: cartpack.encode("gb", [1, 2]), TypeError, "encode() plain must be a bytes-like object (bytes, bytearray,"),
    (lambda: cartpack.find_nametable_calls(7), TypeError, "find_nametable_calls() image must be a bytes-like object"),
    (lambda: cartpack.apply_patch("PATCHEOF", b""), TypeError, "apply_patch() patch must be a bytes-like object"),
    (lambda: cartpack.decode("gb", memoryview(b"abcdef")[::2]), TypeError,
     "decode() data must be a contiguous bytes-like object; this memoryview is not contiguous"),
    (lambda: cartpack.encode("gb", released_memoryview()), ValueError, "encode() plain is a released memoryview; "),
    (lambda: cartpack.find_nametable_calls(closed_mmap()), ValueError, "find_nametable_calls() image is a closed mmap; "),
    # An image changed in place must be writable.
    (lambda: cartpack.fix_checksum(bytes(0x8000)), TypeError,
     "fix_checksum() image is changed in place, so it must be writable: this bytes is read-only"),
    (lambda: cartpack.fix_checksum(memoryview(bytearray(0x8000)).toreadonly()), TypeError,
     "fix_checksum() image is changed in place, so it must be writable: this memoryview is read-only"),
    (lambda: cartpack.fix_checksum([0] * 0x8000), TypeError, "fix_checksum() image must be a writable bytes-like object"),
    (lambda: cartpack.fix_checksum(closed_mmap()), ValueError, "fix_checksum() image is a closed mmap; "),
    (lambda: cartpack.fix_checksum(bytearray(0x8000), original_size="0x8000"), TypeError,
     "fix_checksum() original_size must be an int or None, not str"),
    (lambda: cartpack.fix_checksum(bytearray(0x8000), original_size=0x8001), ValueError,
     "fix_checksum() original_size is 32769; the image is 32768 bytes, and it only grows"),
    (lambda: cartpack.fix_checksum(bytearray(0x8000), original_size=-1 << 70), ValueError,
     "fix_checksum() original_size is -1180591620717411303424; the image is 32768 bytes"),
    (lambda: cartpack.decode("gb"), TypeError, None),
    (lambda: cartpack.encode("gb", b"", optimal=1), TypeError, "encode() optimal must be True or False, not int"),
])
def test_wrong_arguments_are_named(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert type(caught.value) is error  # not DecodeError or EncodeError, which are ValueErrors too
    if message is not None:
        assert str(caught.value).startswith(message)


def test_an_unknown_format_is_a_lookup_error_and_a_value_error():
    # As codecs.lookup raises LookupError, and as the module raised ValueError before.
    for error in (LookupError, ValueError):
        with pytest.raises(error):
            cartpack.decode("lz77", b"")


def test_gyruss_pointer_codes_warn_and_decode_nothing():
    stream = bytes.fromhex("03 41 7f 01 02 03 7f 04 05 06 ff")
    with pytest.warns(UserWarning, match=r"^decode_gyruss: Problem - 7f vram ptr code detected \(2 passed over"):
        assert cartpack.decode("gyruss", stream) == (b"AAA", len(stream))
