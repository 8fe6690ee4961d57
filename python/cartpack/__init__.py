"""cartpack's codecs: decode and encode the compressed blocks of cartridge ROM images.

    import cartpack
    plain, stream_length = cartpack.decode("gb", rom[0x4000:])
    stream = cartpack.encode("gb", plain)

Every function takes any bytes-like object (bytes, bytearray, memoryview, mmap, array)
and reads it as it is when the call starts: bytes in place, any other from a copy, so
other threads may go on writing it. The GIL is released while a codec runs.
"""

from cartpack._cartpack import (
    DecodeError,
    EncodeError,
    __version__,
    decode,
    encode,
    find_nametable_calls,
    formats,
    plain_lengths,
    scan_gba,
)

__all__ = [
    "DecodeError",
    "EncodeError",
    "__version__",
    "decode",
    "encode",
    "find_nametable_calls",
    "formats",
    "plain_lengths",
    "scan_gba",
]
