"""cartpack's codecs: decode and encode the compressed blocks of cartridge ROM images.

    import cartpack
    plain, stream_length = cartpack.decode("gb", rom[0x4000:])
    stream = cartpack.encode("gb", plain)

And the tool's finishing steps: fix_checksum() puts a cartridge header's checksum right
in place, make_patch() and apply_patch() make and apply IPS and BPS patches; to_offset()
and to_address() read SNES and Game Boy addresses as scripts write them.

Every function takes any bytes-like object (bytes, bytearray, memoryview, mmap, array,
a numpy uint8 array) and reads it as it is when the call starts: bytes in place, any
other from a copy, so other threads may go on writing it. The GIL is released while a
codec or a patch step runs, and calls in different threads run side by side, encodes
and patches too (each works in tables of its own).
"""

from cartpack._cartpack import (
    ChecksumFix,
    DecodeError,
    EncodeError,
    FormatInfo,
    PatchError,
    UnknownFormatError,
    __version__,
    apply_patch,
    decode,
    encode,
    find_nametable_calls,
    fix_checksum,
    format_info,
    formats,
    make_patch,
    plain_lengths,
    scan_gba,
    to_address,
    to_offset,
)

__all__ = [
    "ChecksumFix",
    "DecodeError",
    "EncodeError",
    "FormatInfo",
    "PatchError",
    "UnknownFormatError",
    "__version__",
    "apply_patch",
    "decode",
    "encode",
    "find_nametable_calls",
    "fix_checksum",
    "format_info",
    "formats",
    "make_patch",
    "plain_lengths",
    "scan_gba",
    "to_address",
    "to_offset",
]
