// Round-trips a block of every format the installed library knows through its public
// API: the format table, each format's encoder and decoder, their results; then runs
// every encoder and decoder in two and in eight threads at once, each thread with a
// workspace of its own, and compares every result with that of one thread.
#include <cartpack/cartpack.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Runs, a repeated phrase and some noise: every format has something to pack.
std::vector<std::uint8_t> sample_block(std::size_t length) {
  static constexpr char phrase[] = "THE CASTLE OF THE DRAGON KING ";
  std::vector<std::uint8_t> block(length);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    noise = noise * 1103515245u + 12345u;
    const std::size_t part = (i / 64) % 3;
    block[i] = part == 0   ? static_cast<std::uint8_t>(i / 16)
               : part == 1 ? static_cast<std::uint8_t>(phrase[i % (sizeof phrase - 1)])
                           : static_cast<std::uint8_t>(noise >> 24);
  }
  return block;
}

bool round_trip(const cartpack::codec_format& format, cartpack::encoder_workspace& work) {
  const auto name = static_cast<int>(format.name.size());
  std::size_t length = std::min<std::size_t>(0x600, format.max_plain_length);
  length -= length % format.plain_multiple;
  const std::vector<std::uint8_t> plain = sample_block(length);
  std::vector<std::uint8_t> stream(format.max_stream_length);
  std::vector<std::uint8_t> back(cartpack::buffer_size);

  const cartpack::encode_result packed = format.encode(plain, stream, work);
  if (packed.status != cartpack::codec_status::ok) {
    std::printf("%.*s: the encoder failed with status %d\n", name, format.name.data(), static_cast<int>(packed.status));
    return false;
  }
  const cartpack::decode_result unpacked =
      format.decode(std::span<const std::uint8_t>(stream).first(packed.stream_length), back);
  if (unpacked.status != cartpack::codec_status::ok || unpacked.stream_length != packed.stream_length ||
      unpacked.decoded_length < length || !std::equal(plain.begin(), plain.end(), back.begin())) {
    std::printf("%.*s: the stream does not decode back (status %d, %zx of %zx bytes)\n", name, format.name.data(),
                static_cast<int>(unpacked.status), unpacked.decoded_length, length);
    return false;
  }
  std::printf("%.*s: %zx bytes -> %zx stream bytes -> %zx bytes\n", name, format.name.data(), length,
              packed.stream_length, unpacked.decoded_length);
  return true;
}

// What one call of an encoder or a decoder gave: its status, its lengths, its bytes.
struct call_result {
  cartpack::codec_status status;
  std::size_t length;
  std::size_t taken;
  std::vector<std::uint8_t> bytes;
  bool operator==(const call_result&) const = default;
};

// Blocks of 60 KB and smaller ones, cut to each format's plain multiple and limit.
std::vector<std::uint8_t> block_for(const cartpack::codec_format& format, std::size_t length, std::uint32_t seed) {
  length = std::min(length, format.max_plain_length);
  length -= length % format.plain_multiple;
  std::vector<std::uint8_t> block = sample_block(length);
  for (std::size_t i = 0; i < length; i += 97) block[i] = static_cast<std::uint8_t>(block[i] + seed);
  return block;
}

std::vector<call_result> run_calls(std::span<const cartpack::codec_format> formats, std::size_t rotation,
                                   cartpack::encoder_workspace& work) {
  std::vector<call_result> results;
  std::vector<std::uint8_t> out(cartpack::buffer_size);
  constexpr std::size_t lengths[] = {60000, 0x600, 20000};
  const std::size_t calls = formats.size() * std::size(lengths);
  // Threads start at different calls, so different encoders run side by side.
  for (std::size_t k = 0; k < calls; ++k) {
    const std::size_t call = (k + rotation) % calls;
    const cartpack::codec_format& format = formats[call / std::size(lengths)];
    const std::size_t which = call % std::size(lengths);
    const std::vector<std::uint8_t> plain = block_for(format, lengths[which], static_cast<std::uint32_t>(which));
    for (cartpack::encoder_fn* const encode : {format.encode, format.encode_optimal}) {
      const cartpack::encode_result packed = encode(plain, out, work);
      results.push_back({packed.status, packed.stream_length, 0,
                         std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(
                                                                              packed.stream_length))});
    }
    const std::vector<std::uint8_t> stream = results[results.size() - 2].bytes;
    const cartpack::decode_result unpacked = format.decode(stream, out);
    results.push_back({unpacked.status, unpacked.decoded_length, unpacked.stream_length,
                       std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(
                                                                            unpacked.decoded_length))});
  }
  // Back in the order of one thread, whatever the rotation.
  std::rotate(results.begin(), results.end() - static_cast<std::ptrdiff_t>(3 * rotation % (3 * calls)),
              results.end());
  return results;
}

// The calls of one thread against those of threads threads at once.
bool same_in_threads(std::span<const cartpack::codec_format> formats, std::size_t threads,
                     const std::vector<call_result>& alone) {
  std::vector<std::vector<call_result>> results(threads);
  std::vector<std::unique_ptr<cartpack::encoder_workspace>> workspaces(threads);
  for (auto& work : workspaces) {
    work = cartpack::make_encoder_workspace();
    if (!work) return false;
  }
  std::vector<std::thread> running;
  for (std::size_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] { results[t] = run_calls(formats, 5 * t, *workspaces[t]); });
  }
  for (std::thread& thread : running) thread.join();
  bool same = true;
  for (std::size_t t = 0; t < threads; ++t) {
    if (results[t] != alone) {
      std::printf("%zu threads: thread %zu's results differ from one thread's\n", threads, t);
      same = false;
    }
  }
  return same;
}

}  // namespace

int main() {
  const std::unique_ptr<cartpack::encoder_workspace> work = cartpack::make_encoder_workspace();
  if (!work) {
    std::puts("no memory for a workspace");
    return 1;
  }
  const std::span<const cartpack::codec_format> formats = cartpack::codec_formats();
  int failed = 0;
  for (const cartpack::codec_format& format : formats) {
    if (cartpack::find_format(format.name) != &format) {
      std::printf("%.*s: find_format does not find it\n", static_cast<int>(format.name.size()), format.name.data());
      ++failed;
    }
    if (!round_trip(format, *work)) ++failed;
  }
  // The codecs are reachable by their own names too.
  const cartpack::codec_format* const rampart = cartpack::find_format("rampart");
  if (formats.empty() || rampart == nullptr || rampart->decode != &cartpack::decode_rampart ||
      rampart->encode != &cartpack::encode_rampart || cartpack::find_format("no such format") != nullptr ||
      cartpack::find_format("lz2") == nullptr || cartpack::find_format("lz2")->encode != &cartpack::encode_lz2) {
    std::puts("the format table does not hold what the header declares");
    ++failed;
  }
  const std::vector<call_result> alone = run_calls(formats, 0, *work);
  for (const std::size_t threads : {std::size_t{2}, std::size_t{8}}) {
    if (!same_in_threads(formats, threads, alone)) ++failed;
  }
  std::printf("%zu formats, %d failed\n", formats.size(), failed);
  return failed == 0 ? 0 : 1;
}
