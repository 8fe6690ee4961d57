"""to_offset() and to_address() read addresses as the tool's scripts and --addresses snes
do: the same map from --map or the image's header, the same copier header rule, the same
errors; and the offset to_offset() gives is the one the tool decodes at."""

import pytest

import cartpack
from tool_runner import run_tool

BLOCK = bytes.fromhex("034181 42ff")  # a rampart block that decodes to AAAB


def snes_image(mode, at, copier=False, size=0x20000):
    """A size-byte image with a header of map mode mode at at, behind 512 bytes when copier."""
    rom = bytearray(size)
    rom[at:at + 21] = b"CARTPACK ADDRESSES   "
    rom[at + 0x15] = mode
    rom[at + 0x3C:at + 0x3E] = (0x8000).to_bytes(2, "little")
    return bytes(512) + bytes(rom) if copier else bytes(rom)


# The images by name, so the tests' ids stay short.
IMAGES = {
    None: None,
    "lorom": snes_image(0x20, 0x7FC0),
    "hirom": snes_image(0x21, 0xFFC0),
    "lorom+copier": snes_image(0x20, 0x7FC0, copier=True),
    "bare": bytes(0x8000),
}
LOROM, HIROM, LOROM_COPIER, BARE = "lorom", "hirom", "lorom+copier", "bare"


@pytest.mark.parametrize(
    "address, image, mapping, offset",
    [
        ("$80:8000", LOROM, None, 0),
        ("80:FFFF", LOROM, None, 0x7FFF),
        ("$008000", LOROM, None, 0),  # the mirror in banks 00-7D
        ("81:8000", None, "lorom", 0x8000),
        ("81:8000", LOROM_COPIER, None, 0x8200),
        ("$C0:0000", HIROM, None, 0),
        ("c1:ffff", HIROM, None, 0x1FFFF),
        ("41:0000", HIROM, None, 0x10000),  # the mirror in banks 40-7D
        ("80:8000", HIROM, None, 0x8000),
        ("C0:8000", LOROM, "hirom", 0x8000),  # mapping is taken over the header
        ("01:4000", None, "gb", 0x4000),
        ("00:3FFF", None, "gb", 0x3FFF),
        ("FF:8000", LOROM, None, 0x3F8000),  # past the image's end: where a write grows it to
    ],
)
def test_to_offset_reads_what_the_tool_reads(address, image, mapping, offset):
    image = IMAGES[image]
    assert cartpack.to_offset(address, image, mapping) == offset
    if image is not None and offset + len(BLOCK) <= len(image):
        copy = bytearray(image)
        copy[offset:offset + len(BLOCK)] = BLOCK
        options = ("--map", mapping) if mapping else ()
        out, err, status, _, _ = run_tool(bytes(copy), f"decode_rampart {address} a.bin\n", options=options)
        assert (status, out) == (0, f"{offset:x} {offset + len(BLOCK):x}\n"), err


@pytest.mark.parametrize(
    "address, image, mapping, message",
    [
        ("7E:0000", LOROM, None, "7E:0000 reads no byte of ROM under LoROM: banks 7E-7F are work RAM"),
        ("00:2100", None, "hirom", "00:2100 reads no byte of ROM under HiROM: banks 00-3F and 80-BF hold RAM"),
        ("70:0000", LOROM, None, "banks 70-7D and F0-FF are save RAM below 8000"),
        ("01:0000", None, "gb", "0000-3FFF holds bank 00 only"),
        ("C0:8000", BARE, None, "no Game Boy or SNES header is found in the image; pass mapping="),
        ("C0:8000", None, None, "no map is known: pass mapping="),
        ("C0:80000", None, "lorom", "'C0:80000' is not an address"),
        ("8000", None, "lorom", "'8000' is not an address"),
    ],
)
def test_to_offset_errors_name_the_word_the_map_and_why(address, image, mapping, message):
    image = IMAGES[image]
    with pytest.raises(ValueError, match=message.replace("$", r"\$").replace("(", r"\(")):
        cartpack.to_offset(address, image, mapping)


def test_to_offset_refuses_arguments_of_the_wrong_kind():
    with pytest.raises(TypeError):
        cartpack.to_offset(0xC08000, mapping="hirom")
    with pytest.raises(ValueError, match="the maps are lorom|hirom"):
        cartpack.to_offset("C0:8000", mapping="superfx")


@pytest.mark.parametrize(
    "offset, image, mapping, address",
    [
        (0, LOROM, None, "$80:8000"),
        (0x8000, LOROM, None, "$81:8000"),
        (0x200, LOROM_COPIER, None, "$80:8000"),
        (0x1FFFF, HIROM, None, "$C1:FFFF"),
        (0x4000, None, "gb", "$01:4000"),
        (0x3FFF, None, "gb", "$00:3FFF"),
    ],
)
def test_to_address_prints_what_addresses_snes_prints(offset, image, mapping, address):
    image = IMAGES[image]
    assert cartpack.to_address(offset, image, mapping) == address
    assert cartpack.to_offset(address, image, mapping) == offset
    if image is not None:
        copy = bytearray(image)
        copy[offset:offset + len(BLOCK)] = BLOCK
        out, err, status, _, _ = run_tool(bytes(copy), f"decode_rampart {offset:x} a.bin\n",
                                          options=("--addresses", "snes"))
        assert status == 0, err
        assert out.split()[0] == address


def test_to_address_errors():
    with pytest.raises(ValueError, match="lies in the 512-byte copier header"):
        cartpack.to_address(0x1FF, IMAGES[LOROM_COPIER])
    with pytest.raises(ValueError, match="past what 24-bit addresses reach"):
        cartpack.to_address(1 << 24 + 1, mapping="lorom")
    with pytest.raises(TypeError):
        cartpack.to_address("0", mapping="lorom")


def gba_image(size=0x10000):
    """A size-byte image with a GBA header's two fixed bytes: EAh at 3 and 96h at 0xB2."""
    rom = bytearray(size)
    rom[3], rom[0xB2] = 0xEA, 0x96
    rom[0xA0:0xAC] = b"CARTPACK GBA"
    return bytes(rom)


@pytest.mark.parametrize(
    "address, image, mapping, offset",
    [
        ("08000000", None, "gba", 0),
        ("08001000", "header", None, 0x1000),
        ("0a001000", "header", None, 0x1000),  # the wait-state mirrors
        ("0C001000", "header", None, 0x1000),
        ("09ffffff", None, "gba", 0x1FFFFFF),
        ("0DFFFFFF", None, "gba", 0x1FFFFFF),
    ],
)
def test_gba_addresses_read_what_the_tool_reads(address, image, mapping, offset):
    image = gba_image() if image == "header" else None
    assert cartpack.to_offset(address, image, mapping) == offset
    if offset < 0x10000:
        shown = f"{0x08000000 + offset:08x}"
        assert cartpack.to_address(offset, image, mapping) == shown
        copy = bytearray(image or gba_image())
        copy[offset:offset + len(BLOCK)] = BLOCK
        out, err, status, _, _ = run_tool(bytes(copy), f"decode_rampart {address} a.bin\n",
                                          options=("--map", "gba", "--addresses", "gba"))
        assert status == 0, err
        assert out.split()[0] == shown


def test_gba_address_edges_and_errors():
    assert cartpack.to_address(0x2000000, mapping="gba") == "0a000000"  # the ROM's end
    assert cartpack.to_address(0x1FFFFFF, gba_image()) == "09ffffff"
    with pytest.raises(ValueError, match=r"past what GBA ROM addresses reach \(32 MiB\)"):
        cartpack.to_address(0x2000001, mapping="gba")
    # Outside 08000000-0DFFFFFF, and under any other map, a number is no address.
    for word, mapping in (("07ffffff", "gba"), ("0e000000", "gba"), ("08000000", "lorom")):
        with pytest.raises(ValueError, match="is not an address"):
            cartpack.to_offset(word, mapping=mapping)
    with pytest.raises(ValueError, match="a GBA address is a plain number"):
        cartpack.to_offset("C0:8000", mapping="gba")


def test_gba_fix_checksum_writes_the_tools_complement():
    start = bytearray(gba_image())
    start[0x1000:0x1000 + len(BLOCK)] = BLOCK
    image = bytearray(start)
    result = cartpack.fix_checksum(image)
    expected = (-sum(image[0xA0:0xBD]) - 0x19) & 0xFF
    assert result == ("GBA", 0, False, 0, expected, False)
    assert image[0xBD] == expected and image[:0xBD] == start[:0xBD] and image[0xBE:] == start[0xBE:]
    # The tool writes the same byte after a run that changed the image.
    plain = bytes(range(16)) * 2
    _, err, status, after, _ = run_tool(bytes(start), "encode_rampart 08002000 08003000 p.bin\n",
                                        files={"p.bin": plain}, options=("--fix-checksum",))
    assert status == 0, err
    assert after[0xBD] == (-sum(after[0xA0:0xBD]) - 0x19) & 0xFF == expected
    assert f"complement check 00 -> {expected:02x}" in err
