// Address words and the map detection on arbitrary bytes: the first byte picks the map and
// whether a copier header is assumed, the rest is both the word and the image. Any address
// that reads ROM must come back from to_address as an address that reads the same offset.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "finish/address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  if (size == 0) return 0;
  constexpr address_map maps[] = {address_map::lorom, address_map::hirom, address_map::exlorom,
                                  address_map::exhirom, address_map::gb};
  const address_map mapping = maps[data[0] % 5];
  const std::size_t copier_size = data[0] & 0x80 ? copier_header_size : 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);

  const map_detection detection = detect_address_map(rest, copier_size);
  if (detection.status != detection_status::not_found && detection.header_offset >= rest.size()) std::abort();

  const std::string_view word(reinterpret_cast<const char*>(rest.data()), rest.size());
  const address_word parsed = parse_address_word(word);
  if (parsed.status != address_word_status::address) return 0;
  const image_layout layout{mapping, copier_size, 0x400000};
  const offset_result result = to_offset(layout, parsed.value);
  if (result.status != address_status::rom && result.status != address_status::past_end) {
    if (address_status_reason(result.status, mapping).empty()) std::abort();
    return 0;
  }
  const address_result back = to_address(layout, result.offset);
  if (back.status != reach_status::reached || to_offset(layout, back.address).offset != result.offset) std::abort();
  if (format_address(back.address).text[0] != '$') std::abort();
  return 0;
}
