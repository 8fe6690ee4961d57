// cartpack's codecs for other tools: every format's decoder and encoder over spans,
// their status values and result structs, and the table that finds a format by its
// name. Link cartpack::core (find_package(cartpack)); C++20.
//
//   const cartpack::codec_format* format = cartpack::find_format("rampart");
//   const auto work = cartpack::make_encoder_workspace();  // one per thread that encodes
//   cartpack::encode_result packed = format->encode(plain, stream, *work);
//   cartpack::decode_result unpacked = format->decode(stream.first(packed.stream_length), out);
#pragma once

#include "cartpack/codec.h"
#include "cartpack/format_table.h"
#include "cartpack/gba.h"
#include "cartpack/lz_family.h"
