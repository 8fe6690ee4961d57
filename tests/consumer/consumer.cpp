// Round-trips a block of every format the installed library knows through its public
// API: the format table, each format's encoder and decoder, their results.
#include <cartpack/cartpack.h>

#include <algorithm>
#include <cstdio>
#include <memory>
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

bool round_trip(const cartpack::codec_format& format) {
  const auto name = static_cast<int>(format.name.size());
  std::size_t length = std::min<std::size_t>(0x600, format.max_plain_length);
  length -= length % format.plain_multiple;
  const std::vector<std::uint8_t> plain = sample_block(length);
  std::vector<std::uint8_t> stream(format.max_stream_length);
  std::vector<std::uint8_t> back(cartpack::buffer_size);

  // The GBA formats' encoders work in tables the caller keeps.
  const auto work = std::make_unique<cartpack::gba_workspace>();
  const cartpack::encode_result packed = cartpack::encode_block(format, false, plain, stream, *work);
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

}  // namespace

int main() {
  const std::span<const cartpack::codec_format> formats = cartpack::codec_formats();
  int failed = 0;
  for (const cartpack::codec_format& format : formats) {
    if (cartpack::find_format(format.name) != &format) {
      std::printf("%.*s: find_format does not find it\n", static_cast<int>(format.name.size()), format.name.data());
      ++failed;
    }
    if (!round_trip(format)) ++failed;
  }
  // The codecs are reachable by their own names too.
  const cartpack::codec_format* const rampart = cartpack::find_format("rampart");
  if (formats.empty() || rampart == nullptr || rampart->decode != &cartpack::decode_rampart ||
      rampart->encode != &cartpack::encode_rampart || cartpack::find_format("no such format") != nullptr) {
    std::puts("the format table does not hold what the header declares");
    ++failed;
  }
  std::printf("%zu formats, %d failed\n", formats.size(), failed);
  return failed == 0 ? 0 : 1;
}
