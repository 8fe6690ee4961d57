// The nametable call search on arbitrary images: the calls it finds, one after another
// from every start, are exactly the positions where the whole 13-byte pattern stands, as
// a byte-by-byte look at every position finds them. Most input bytes are read as one of
// the pattern's own bytes (by their low three bits), so calls, near-calls and calls that
// overlap the image's end are common; the image is an allocation of its exact size, so a
// read past it is a fault.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scan/nametable_calls.h"

namespace {

bool call_stands_at(const std::vector<std::uint8_t>& image, std::size_t p) {
  static constexpr std::uint8_t pattern[cartpack::call_pattern_length] = {0xf4, 0, 0, 0xf4, 0, 0, 0xf4,
                                                                         0,    0, 0x22, 0x49, 0x0d, 0xc0};
  static constexpr bool fixed[cartpack::call_pattern_length] = {true, false, false, true,  false, false, true,
                                                                false, false, true, true,  true,  true};
  if (p + cartpack::call_pattern_length > image.size()) return false;
  for (std::size_t k = 0; k < cartpack::call_pattern_length; ++k) {
    if (fixed[k] && image[p + k] != pattern[k]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t letters[8] = {0xf4, 0x22, 0x49, 0x0d, 0xc0, 0xf4, 0x00, 0xc0};
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) {
    // A byte with its top bit clear stands for a pattern byte; one with it set is itself.
    image[i] = (data[i] & 0x80) == 0 ? letters[data[i] & 7] : data[i];
  }
  // Every start: the search from p finds the first call at or after p.
  std::size_t expected = image.size();
  for (std::size_t p = image.size() + 1; p-- > 0;) {
    if (p < image.size() && call_stands_at(image, p)) expected = p;
    if (cartpack::find_nametable_call(image, p) != expected) std::abort();
  }
  return 0;
}
