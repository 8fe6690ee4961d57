// Storage for the shared globals; see buffers.h.
#include "driver/buffers.h"

namespace cartpack {

// Gives the run's shared state the values it holds before anything is opened; -1 is no valid
// descriptor.
int rom_file = -1;
const char* rom_path = "";
// With known false, same_file matches this identity with nothing, so comparisons made before it is
// filled in come out false.
file_identity rom_identity = {0, 0, false};
const char* script_path = "";
file_identity script_identity = {0, 0, false};
bool image_changed = false;
file_identity standard_output_identity = {0, 0, false};
file_identity standard_error_identity = {0, 0, false};

std::array<std::uint8_t, buffer_size> input_buffer{};
std::array<std::uint8_t, buffer_size> output_buffer{};
std::array<std::uint8_t, buffer_size> verify_buffer{};
std::array<std::uint8_t, buffer_size> restore_buffer{};
std::array<std::uint8_t, scan_buffer_size> scan_buffer{};
run_workspace workspace;

bool dry_run = false;
bool optimal_encoding = false;

int problem_flag = 0;
bool command_error = false;
bool past_model_bound = false;

}  // namespace cartpack
