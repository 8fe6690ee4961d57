// GBA BIOS RL (type 30h): the 4-byte header of gba.h, then blocks, each opened by a flag byte f:
//   00..7f  literal  (f & 7f) + 1 bytes follow (1..128), copied as they are
//   80..ff  run      one byte follows -> it, (f & 7f) + 3 times (3..130)
// Decoding ends when the output holds the declared size, wherever that falls in a
// block; the zero padding to a multiple of 4 is never read.
#include <algorithm>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "codecs/gba_frame.h"
#include "codecs/gba_workspace.h"
#include "codecs/shortest_path.h"

namespace cartpack {
namespace {

constexpr std::size_t longest_literal = 128;
constexpr std::size_t shortest_run = 3;
constexpr std::size_t longest_run = 130;
constexpr std::uint8_t run_flag = 0x80;
// The windows' rings hold more positions than a window ever does.
static_assert(std::tuple_size_v<decltype(gba_rl_optimal_workspace::literal_slots)> > longest_literal);
static_assert(std::tuple_size_v<decltype(gba_rl_optimal_workspace::run_slots)> > longest_run - shortest_run + 1);

std::uint8_t literal_flag(std::size_t count) { return static_cast<std::uint8_t>(count - 1); }
std::uint8_t run_flag_of(std::size_t count) { return static_cast<std::uint8_t>(run_flag | (count - shortest_run)); }

// The length of the stretch of bytes equal to plain[p] from p on, at most longest_run.
std::size_t run_at(std::span<const std::uint8_t> plain, std::size_t p) {
  const std::size_t end = std::min(plain.size(), p + longest_run);
  const auto differs = std::find_if(plain.begin() + static_cast<std::ptrdiff_t>(p + 1),
                                    plain.begin() + static_cast<std::ptrdiff_t>(end),
                                    [&](std::uint8_t byte) { return byte != plain[p]; });
  return static_cast<std::size_t>(differs - plain.begin()) - p;
}

// Writes a literal block of plain[start .. start + count) at o; false when it does not fit.
bool put_literal(std::span<const std::uint8_t> plain, std::size_t start, std::size_t count,
                 std::span<std::uint8_t> stream, std::size_t& o) {
  if (stream.size() - o < 1 + count) return false;
  stream[o] = literal_flag(count);
  std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(start), count,
              stream.begin() + static_cast<std::ptrdiff_t>(o + 1));
  o += 1 + count;
  return true;
}

bool put_run(std::uint8_t value, std::size_t count, std::span<std::uint8_t> stream, std::size_t& o) {
  if (stream.size() - o < 2) return false;
  stream[o] = run_flag_of(count);
  stream[o + 1] = value;
  o += 2;
  return true;
}

}  // namespace

decode_result decode_gba_rl(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  const gba_opening opening = open_gba_stream(stream, gba_rl_type);
  if (opening.status != codec_status::ok) return {opening.status, 0, 0, 0};
  const std::size_t declared = opening.declared_size;
  std::size_t i = gba_header_size;
  std::size_t o = 0;
  while (o < declared) {
    if (o == plain.size()) return {codec_status::output_full, o, i, 0};
    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::uint8_t flag = stream[i];
    const bool run = (flag & run_flag) != 0;
    const std::size_t count = (flag & 0x7fu) + (run ? shortest_run : 1);
    // Cut at the declared size (a literal's bytes past it are not read), then at the end of the span.
    const std::size_t wanted = std::min(count, declared - o);
    const std::size_t needed = run ? 1 : wanted;
    if (stream.size() - i - 1 < needed) return {codec_status::truncated, o, i, 0};
    const std::size_t written = std::min(wanted, plain.size() - o);
    const auto out = plain.begin() + static_cast<std::ptrdiff_t>(o);
    if (run) {
      std::fill_n(out, written, stream[i + 1]);
    } else {
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(i + 1), written, out);
    }
    o += written;
    if (written < wanted) return {codec_status::output_full, o, i, 0};
    i += 1 + needed;
  }
  return {codec_status::ok, o, padded_stream_length(i, stream.size()), 0};
}

// One pass: a full literal block goes out before the next byte is looked at; then the
// stretch of equal bytes at p, cut at 130, is a run block when it is 3 or more (the
// gathered literals go out first), else the byte at p joins the literals.
encode_result encode_gba_rl(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace&) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  if (stream.size() < gba_header_size) return {codec_status::output_full, 0};
  std::size_t o = gba_header_size;
  std::size_t gathered = 0;  // literal bytes before p waiting for their block
  for (std::size_t p = 0; p < n;) {
    if (gathered == longest_literal) {
      if (!put_literal(plain, p - gathered, gathered, stream, o)) return {codec_status::output_full, o};
      gathered = 0;
    }
    const std::size_t run = run_at(plain, p);
    if (run < shortest_run) {
      ++gathered;
      ++p;
      continue;
    }
    if (gathered > 0 && !put_literal(plain, p - gathered, gathered, stream, o)) return {codec_status::output_full, o};
    gathered = 0;
    if (!put_run(plain[p], run, stream, o)) return {codec_status::output_full, o};
    p += run;
  }
  if (gathered > 0 && !put_literal(plain, n - gathered, gathered, stream, o)) return {codec_status::output_full, o};
  return finish_gba_stream(stream, o, gba_rl_type, n);
}

// The shortest-path parse from the end back to the start: cost[q] is the fewest block
// bytes that code plain[q .. n). A literal at p may end anywhere up to 128 bytes on, a
// run anywhere from 3 bytes on to where the stretch of equal bytes (or 130) ends: both
// are window minima. Equal costs go to the literal, then to the shorter block.
encode_result encode_gba_rl_optimal_in(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                       gba_rl_optimal_workspace& work) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  sliding_minimum literal{work.literal_slots.data(), work.literal_slots.size() - 1};
  sliding_minimum run{work.run_slots.data(), work.run_slots.size() - 1};
  std::uint32_t* const cost = work.cost.data();
  std::uint32_t* const literal_key = work.literal_key.data();

  cost[n] = 0;
  literal_key[n] = static_cast<std::uint32_t>(n);
  if (n > 0) literal.push(n, literal_key);
  std::size_t same = 0;  // bytes after p equal to the byte at p, without a break
  for (std::size_t p = n; p-- > 0;) {
    same = p + 1 < n && plain[p + 1] == plain[p] ? same + 1 : 0;
    // The run window's near end is p + 3; its far end where the stretch or 130 ends.
    if (p + shortest_run <= n) run.push(p + shortest_run, cost);
    run.drop_past(p + std::min(longest_run, same + 1));

    literal.drop_past(p + std::min(longest_literal, n - p));
    std::size_t q = literal.least();
    std::size_t best = literal_key[q] - p + 1;
    std::uint8_t block = literal_flag(q - p);
    if (!run.empty()) {
      q = run.least();
      if (2 + cost[q] < best) {
        best = 2 + cost[q];
        block = run_flag_of(q - p);
      }
    }
    cost[p] = static_cast<std::uint32_t>(best);
    literal_key[p] = static_cast<std::uint32_t>(p + best);
    work.block[p] = block;
    if (p > 0) literal.push(p, literal_key);
  }

  const std::size_t length = gba_header_size + cost[0];
  if (stream.size() < length) return {codec_status::output_full, 0};
  std::size_t o = gba_header_size;
  for (std::size_t p = 0; p < n;) {
    const std::uint8_t block = work.block[p];
    if ((block & run_flag) != 0) {
      const std::size_t count = (block & 0x7fu) + shortest_run;
      put_run(plain[p], count, stream, o);
      p += count;
    } else {
      const std::size_t count = block + std::size_t{1};
      put_literal(plain, p, count, stream, o);
      p += count;
    }
  }
  return finish_gba_stream(stream, o, gba_rl_type, n);
}

encode_result encode_gba_rl_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                    encoder_workspace& work) {
  return encode_gba_rl_optimal_in(plain, stream, own_tables<gba_workspace, gba_workspace_bytes>(work).rl_optimal);
}

}  // namespace cartpack
