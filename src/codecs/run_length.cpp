// Run-length formats of rampart and gyruss: headerless tokens, each opened by a control byte c.
//   00..7e  run      value                 -> value, c times (c = 0 gives nothing)
//   7f      rampart: run of 127, value      gyruss: VRAM pointer code, c and 3 more bytes passed over
//   80      rampart: literal of 256 bytes   gyruss: literal of 0 bytes
//   81..fe  literal  c - 0x80 bytes follow, copied as they are
//   ff      end marker
// The encoders write runs of 3 up to the longest run (127 rampart, 126 gyruss), literals of
// 1 to 126 bytes and the end marker, nothing else.
#include <algorithm>

#include "cartpack/codec.h"
#include "codecs/literal_tokens.h"
#include "codecs/run_length_layout.h"

namespace cartpack {
namespace {

using namespace run_length_layout;

decode_result decode_run_length(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain,
                                run_length_format format) {
  std::size_t i = 0;
  std::size_t o = 0;
  std::size_t pointer_codes = 0;
  for (;;) {
    if (i == stream.size()) return {codec_status::truncated, o, i, pointer_codes};
    const std::uint8_t control = stream[i];
    if (control == end_marker) return {codec_status::ok, o, i + 1, pointer_codes};

    if (format == run_length_format::gyruss && control == pointer_code) {
      // The three bytes after the code are skipped unseen: an ff among them ends nothing.
      if (stream.size() - i < 4) return {codec_status::truncated, o, i, pointer_codes};
      i += 4;
      ++pointer_codes;
      continue;
    }

    if (control >= literal_base) {
      const std::size_t count = (format == run_length_format::rampart && control == literal_base)
                                    ? long_literal
                                    : std::size_t{control} - literal_base;
      if (stream.size() - i - 1 < count) return {codec_status::truncated, o, i, pointer_codes};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, pointer_codes};
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(i + 1), count,
                  plain.begin() + static_cast<std::ptrdiff_t>(o));
      i += 1 + count;
      o += count;
      continue;
    }

    const std::size_t count = control;
    if (stream.size() - i < 2) return {codec_status::truncated, o, i, pointer_codes};
    if (plain.size() - o < count) return {codec_status::output_full, o, i, pointer_codes};
    std::fill_n(plain.begin() + static_cast<std::ptrdiff_t>(o), count, stream[i + 1]);
    i += 2;
    o += count;
  }
}

// Greedy and single pass: at each position the run of equal bytes that starts there is
// measured up to the longest run; three or more become a run token, anything shorter
// joins the pending literals, which are cut into tokens of 126 from their start.
encode_result encode_run_length(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                run_length_format format) {
  const std::size_t longest_run = longest_run_of(format);
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  std::size_t p = 0;
  std::size_t o = 0;
  pending_literals pending{plain, stream, literal_base, max_literal};
  const auto flush_literals = [&] { return pending.flush(o); };

  while (p < n) {
    std::size_t run = 1;
    while (run < longest_run && p + run < n && plain[p + run] == plain[p]) ++run;

    if (run >= 3) {
      if (!flush_literals()) return {codec_status::output_full, o};
      if (stream.size() - o < 2) return {codec_status::output_full, o};
      stream[o] = static_cast<std::uint8_t>(run);
      stream[o + 1] = plain[p];
      o += 2;
      p += run;
      continue;
    }

    if (!pending.take_one(p, o)) return {codec_status::output_full, o};
  }

  if (!flush_literals()) return {codec_status::output_full, o};
  if (stream.size() - o < 1) return {codec_status::output_full, o};
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace

decode_result decode_rampart(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_run_length(stream, plain, run_length_format::rampart);
}

encode_result encode_rampart(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace&) {
  return encode_run_length(plain, stream, run_length_format::rampart);
}

decode_result decode_gyruss(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_run_length(stream, plain, run_length_format::gyruss);
}

encode_result encode_gyruss(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace&) {
  return encode_run_length(plain, stream, run_length_format::gyruss);
}

}  // namespace cartpack
