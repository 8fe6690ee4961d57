// The IPS and BPS appliers on arbitrary patches, against a fixed source. Byte 0 picks the
// kind; a BPS patch gets its source and patch CRC32s put right, so the fuzzer reaches the
// actions instead of stopping at the checks. A patch the library applies must give what
// the plain applier of the tests gives, where that one reads the patch at all.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "finish/bps.h"
#include "finish/patch_appliers.h"
#include "finish/patch_apply.h"

namespace {

constexpr std::size_t most_target = 1 << 20;

void put_crc(std::vector<std::uint8_t>& patch, std::size_t at, std::uint32_t crc) {
  for (int i = 0; i < 4; ++i) patch[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  if (size < 1) return 0;
  std::vector<std::uint8_t> source(64);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
  const bool bps = (data[0] & 1) != 0;
  std::vector<std::uint8_t> patch;
  const char* const magic = bps ? "BPS1" : "PATCH";
  patch.assign(magic, magic + std::strlen(magic));
  patch.insert(patch.end(), data + 1, data + size);
  if (bps && patch.size() >= 16) {
    put_crc(patch, patch.size() - 12, crc32(source));
    put_crc(patch, patch.size() - 4, crc32(std::span(patch).first(patch.size() - 4)));
  }

  const apply_result sized = patch_target_size(patch, source.size());
  if (sized.status != apply_status::ok || sized.target_length > most_target) return 0;
  std::vector<std::uint8_t> target(sized.target_length);
  const apply_result result = bps ? apply_bps(source, patch, target) : apply_ips(source, patch, target);
  if (result.status != apply_status::ok) return 0;
  if (result.target_length > target.size()) std::abort();
  target.resize(result.target_length);
  // The plain applier takes no size after "EOF": compare only the patches it reads.
  const bool plain_reads_it = bps || (patch.size() >= 3 && std::memcmp(patch.data() + patch.size() - 3, "EOF", 3) == 0);
  if (!plain_reads_it) return 0;
  const test::applied_patch plain = bps ? test::apply_bps(source, patch) : test::apply_ips(source, patch);
  // The plain applier is stricter than patches found in the field: a run of no bytes,
  // which the library passes over, is an error to it.
  if (plain.error == "a run record of no bytes") return 0;
  if (!plain.error.empty() || plain.target != target) std::abort();
  return 0;
}
