# Type stubs of the cartpack module (its functions live in cartpack._cartpack).
import array
import mmap
from typing import Literal, Union

# Whatever supports the buffer protocol is read as raw bytes; these are the usual kinds.
_BytesLike = Union[bytes, bytearray, memoryview, mmap.mmap, array.array]

__version__: str

class DecodeError(ValueError):
    """A stream that cannot be decoded. status is 'truncated', 'output_full', 'bad_reference'
    or 'bad_header' (a GBA stream whose type byte is not its format's);
    stream_offset is where in the data the faulty token starts; partial holds the bytes
    decoded before it."""

    status: Literal["truncated", "output_full", "bad_reference", "bad_header"]
    stream_offset: int
    partial: bytes

class EncodeError(ValueError):
    """Plain data the format's encoder refuses. status is 'bad_length', 'input_too_long' or
    'output_full'; the message names the reason in the tool's words."""

    status: Literal["bad_length", "input_too_long", "output_full", "internal"]

def formats() -> list[str]:
    """The format names, in the order of the tool's table of formats."""

def plain_lengths(format: str) -> tuple[int, int]:
    """The plain lengths encode takes for the format, as (multiple, longest): every
    multiple of the first up to the second (at most 64 KiB, a block)."""

def decode(format: str, data: _BytesLike) -> tuple[bytes, int]:
    """Decodes the block at the start of data (any bytes-like object; only its first 64 KiB
    are read, as they are when the call starts) and returns (plain, stream_length): the
    decoded bytes and the number of bytes of data the block takes. A faulty stream raises
    DecodeError."""

def encode(format: str, plain: _BytesLike, optimal: bool = False) -> bytes:
    """Encodes plain (any bytes-like object, at most 64 KiB) into the stream the tool writes,
    byte for byte. With optimal=True, into the shortest stream the format allows, as the
    tool's --optimal writes it (it decodes to the same bytes, but differs from the original
    compressor's). An input the format refuses raises EncodeError."""

def find_nametable_calls(image: _BytesLike) -> list[int]:
    """The file offsets of the nametable blocks that the image's 65816 code loads, in the
    order of its calls, as scan_sprite prints them (the image's first 32 MiB are searched)."""

def scan_gba(image: _BytesLike, format: str) -> list[tuple[int, int, int, list[int]]]:
    """The GBA streams of the format ('gba_lz77' or 'gba_rl') that ROM pointers in the image reach, as
    scan_gba_lz77 and scan_gba_rl list them: (offset, declared size, stream length, pointer offsets),
    in ascending offset order (the image's first 32 MiB are searched)."""
