// Storage for the shared globals; see buffers.h.
#include "driver/buffers.h"

namespace cartpack {

std::FILE* rom_file = nullptr;
const char* rom_path = "";

std::array<std::uint8_t, buffer_size> input_buffer{};
std::array<std::uint8_t, buffer_size> output_buffer{};
std::array<std::uint8_t, buffer_size> verify_buffer{};
std::array<std::uint8_t, scan_buffer_size> scan_buffer{};

int problem_flag = 0;
bool command_error = false;

}  // namespace cartpack
