// The codecs read platform::File, so each fuzz input goes through one
// private file in the temporary folder, taken once per process and deleted
// at its end.
#pragma once

#include "records/image.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// The private file's path; the extension only names it.
const std::string& fuzz_input_path(const char* extension);
// Writes the input into the private file and opens it for reading (not open
// when the bytes could not be written).
platform::File open_fuzz_input(const std::uint8_t* data, std::size_t size, const char* extension);
// Whether a loaded image is small enough to be written back. A few bytes
// may declare an image of gigabytes whose missing rows load as zero; writing
// that back is slow but proves nothing new, and it would stall the fuzzer.
bool small_enough_to_write_back(const t_image& image);

}  // namespace kelvane
