// cartpack's codecs for other tools: every format's decoder and encoder over spans,
// their status values and result structs, and the table that finds a format by its
// name. Link cartpack::core (find_package(cartpack)); C++20.
//
//   const cartpack::codec_format* format = cartpack::find_format("rampart");
//   cartpack::encode_result packed = format->encode(plain, stream);
//   cartpack::decode_result unpacked = format->decode(stream.first(packed.stream_length), out);
//
// The LZ family's encoders (lz1, lz2, lz3, lz5, hal) keep their tables in a workspace the
// caller owns (about 9 MiB; one per thread), and run_encoder reaches every row alike:
//   auto work = std::make_unique<cartpack::lz_family_workspace>();
//   packed = cartpack::run_encoder(*cartpack::find_format("lz2"), false, plain, stream, *work);
#pragma once

#include "cartpack/codec.h"
#include "cartpack/format_table.h"
#include "cartpack/lz_family.h"
