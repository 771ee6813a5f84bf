// Processing and saving one image by the run's plan.
#pragma once

#include "platform/file.h"
#include "records/failure.h"

#include <string>

namespace kelvane {

struct t_conversion;

// Turns, shrinks, sharpens and chooses the depth of the conversion's image,
// in that order, as the plan says.
t_failure process_image(const t_conversion& conversion);

// Writes the output in the plan's format: the session's image, or for the
// lossless JPEG rotation the input file itself. A failure is the output's
// write error, or memory when no write failed.
t_failure save_output(const t_conversion& conversion, const std::string& input_path, platform::File& output);

}  // namespace kelvane
