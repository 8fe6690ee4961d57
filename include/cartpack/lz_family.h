// The Nintendo 3-bit command family (LZ1, LZ2, LZ3, LZ5) and HAL Laboratory's member of
// it: decoders that read the streams as the games' routines do, and encoders that write the
// shortest stream each format allows. The layouts are in doc/formats.md (and, as the
// codecs read them, in src/codecs/lz_family_table.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"

namespace cartpack {

// A decoder reads headers until the end marker ff; it writes at most buffer_size bytes
// (output_full past that or past plain, with the good prefix). A stream that ends before
// its end marker is truncated; a copy that would read any byte before the output's start
// or at or past the current output position is bad_reference (a forward copy that starts
// before the current position and runs into the bytes it writes repeats them, byte by byte).
// On a failure decoded_length is the output before the chunk at fault, and stream_length
// the place of that chunk's header.
decoder_fn decode_lz1;  // A Link to the Past's graphics, Super Mario World (Japan)
decoder_fn decode_lz2;  // Super Mario World, Yoshi's Island
decoder_fn decode_lz3;  // Pokemon Gold, Silver and Crystal
decoder_fn decode_lz5;  // Super Metroid, Super Mario Kart
decoder_fn decode_hal;  // EarthBound, Kirby Super Star and other HAL Laboratory games

// Each encoder writes the shortest stream its format allows for plain: no stream of fewer
// bytes, made of the format's commands and ending with ff, decodes to the same bytes. It
// never writes the undocumented commands (LZ5's command 7 is a real one), a copy whose
// source reaches past the bytes already written, or a count above 1024 (768 for LZ5's
// command 7). Of the shortest streams it writes the one whose first chunk comes first in
// this order, then the second, and so on: the lower command number; for LZ3 the relative
// address before the absolute one; then the fewer plain bytes covered. A copy reads from the
// lowest address that gives its bytes, or for a relative one the nearest distance.
// input_too_long above buffer_size bytes; output_full, with nothing written, when stream is
// shorter than the stream. Their tables (about 8.5 MiB) live in work. LZ3's absolute addresses reach only the first 32 KiB; past it
// its relative copies and fills serve.
encode_result encode_lz1(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work);
encode_result encode_lz2(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work);
encode_result encode_lz3(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work);
encode_result encode_lz5(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work);
encode_result encode_hal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work);

}  // namespace cartpack
