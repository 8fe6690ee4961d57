# Type stubs of the cartpack module (its functions live in cartpack._cartpack).
from typing import Literal, NamedTuple, Optional, Protocol

# Whatever supports the buffer protocol is read as raw bytes: bytes, bytearray,
# memoryview, mmap, array, numpy arrays. This is collections.abc.Buffer (Python 3.12),
# spelled out for the older versions the module runs on.
class _Buffer(Protocol):
    def __buffer__(self, flags: int, /) -> memoryview: ...

# The maps an address is read by, as --map names them.
_Mapping = Literal["lorom", "hirom", "exlorom", "exhirom", "gb", "gba"]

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

class UnknownFormatError(LookupError, ValueError):
    """A format name (or patch kind) the module does not know; the message lists the known ones.
    It is a LookupError, as codecs.lookup raises, and a ValueError."""

class PatchError(ValueError):
    """A patch that cannot be applied to this original. status is 'not_a_patch', 'truncated',
    'wrong_source' (a BPS patch made for another file), 'bad_reference', 'damaged' (a BPS
    CRC32 that does not hold) or 'target_too_large'; patch_offset is where in the patch
    the fault lies."""

    status: Literal["not_a_patch", "truncated", "wrong_source", "bad_reference", "damaged", "target_too_large"]
    patch_offset: int

class FormatInfo(NamedTuple):
    """What a format's encoders take, as format_info() tells it."""

    name: str
    group_size: int
    max_plain_length: int
    has_optimal: bool

class ChecksumFix(NamedTuple):
    """What fix_checksum() found and wrote."""

    layout: Literal["LoROM", "HiROM", "ExLoROM", "ExHiROM", "GBA"]
    header_offset: int
    copier_header: bool
    old_checksum: int
    new_checksum: int
    whole_banks: bool

def formats() -> list[str]:
    """The format names, in the order of the tool's table of formats."""

def format_info(format: str) -> FormatInfo:
    """The FormatInfo of a format: its group size, the longest plain data it takes and
    whether its shortest-stream encoder differs from the original compressor's. An
    unknown name raises UnknownFormatError."""

def plain_lengths(format: str) -> tuple[int, int]:
    """The plain lengths encode takes for the format, as (multiple, longest): every
    multiple of the first up to the second (at most 64 KiB, a block)."""

def decode(format: str, data: _Buffer) -> tuple[bytes, int]:
    """Decodes the block at the start of data (any bytes-like object; only its first 64 KiB
    are read, as they are when the call starts) and returns (plain, stream_length): the
    decoded bytes and the number of bytes of data the block takes. A faulty stream raises
    DecodeError."""

def encode(format: str, plain: _Buffer, optimal: bool = False) -> bytes:
    """Encodes plain (any bytes-like object, at most 64 KiB) into the stream the tool writes,
    byte for byte. With optimal=True, into the shortest stream the format allows, as the
    tool's --optimal writes it (it decodes to the same bytes, but differs from the original
    compressor's). The LZ family's formats (lz1, lz2, lz3, lz5, hal) have only the shortest
    stream: optimal gives the same bytes. An input the format refuses raises EncodeError."""

def find_nametable_calls(image: _Buffer) -> list[int]:
    """The file offsets of the nametable blocks that the image's 65816 code loads, in the
    order of its calls, as scan_sprite prints them (the image's first 32 MiB are searched)."""

def scan_gba(image: _BytesLike, format: str) -> list[tuple[int, int, int, list[int]]]:
    """The GBA streams of the format ('gba_lz77' or 'gba_rl') that ROM pointers in the image reach, as
    scan_gba_lz77 and scan_gba_rl list them: (offset, declared size, stream length, pointer offsets),
    in ascending offset order (the image's first 32 MiB are searched)."""

def fix_checksum(image: _Buffer, original_size: Optional[int] = None) -> ChecksumFix:
    """Writes the cartridge header's checksum and complement into image (a bytearray or any
    writable bytes-like object, changed in place) as the tool's --fix-checksum does: the
    same header search, sum and four bytes. original_size is the image's size before it
    grew (the copier header is told from it; None: its size now). Returns a ChecksumFix;
    no header raises ValueError, and a header emulators would not read gives a UserWarning.
    With no SNES header, a GBA image (EAh at 3 and 96h at 0xB2, no Game Boy logo) gets
    the complement check at 0xBD instead: layout 'GBA', header_offset 0, the old and new
    byte, whole_banks False."""

def to_offset(address: str, image: Optional[_Buffer] = None, mapping: Optional[_Mapping] = None) -> int:
    """The file offset a script's address word ('$C0:8000', 'C0:8000', '$C08000', '01:4000')
    reads, as the tool reads it: by mapping (one of lorom, hirom, exlorom, exhirom, gb, gba),
    else by the map image's header names; behind a 512-byte copier header when image's
    size is whole 32 KiB banks plus 512. An address past the image's end gives the offset
    a write there would grow it to. Under the GBA map a hex number 08000000-0DFFFFFF
    ('08123456') is a ROM address, offset address & 0x1FFFFFF. A word that is no address, no
    map known, or an address that reads no ROM (work RAM, registers, save RAM) raises ValueError."""

def to_address(offset: int, image: Optional[_Buffer] = None, mapping: Optional[_Mapping] = None) -> str:
    """The address that reads file offset, as --addresses snes prints it ('$C0:8000': LoROM
    banks 80-FF, HiROM C0-FF, Game Boy nn:4000), by the map and copier header to_offset
    takes; under the GBA map, as --addresses gba prints it ('08123456', up to 0x2000000). An
    offset in the copier header or past what the map reaches raises ValueError."""

def make_patch(kind: Literal["ips", "bps"], original: _Buffer, modified: _Buffer) -> bytes:
    """The IPS (kind 'ips') or BPS ('bps') patch that turns original into modified, as the
    tool's --patch writes it. What the kind cannot express (an IPS patch that would cut
    the file or reach 16 MiB) raises ValueError."""

def apply_patch(patch: _Buffer, original: _Buffer) -> bytes:
    """The file an IPS or BPS patch makes of original (the kind is read from the patch).
    A BPS patch's CRC32s are checked: one made for another file, a damaged one or one
    cut short raises PatchError, and nothing is made."""
