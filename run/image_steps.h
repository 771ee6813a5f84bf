// Processing and saving one image by the run's plan.
#pragma once

#include "formats/jpeg.h"
#include "formats/kept_metadata.h"
#include "formats/png.h"
#include "platform/file.h"
#include "records/failure.h"
#include "records/settings.h"

#include <cstdint>
#include <string>

namespace kelvane {

struct t_conversion;

// The options of the writers by the settings: what they keep of the
// input's metadata; PNG at the depth the steps chose; JPEG; the JPEG
// converted row by row; the lossless JPEG rotation.
t_metadata_options metadata_options(const t_settings& settings);
t_png_options png_options(const t_settings& settings, std::uint8_t depth);
t_jpeg_options jpeg_options(const t_settings& settings);
t_jpeg_recode_options jpeg_recode_options(const t_settings& settings);
t_jpeg_transform_options jpeg_transform_options(const t_settings& settings);
// The shrink step's options, and those of a reader that shrinks as it
// decodes.
t_shrink_options shrink_options(const t_settings& settings);
t_shrink_on_load shrink_on_load(const t_settings& settings);

// Turns, shrinks, sharpens and chooses the depth of the conversion's image,
// in that order, as the plan says.
t_failure process_image(const t_conversion& conversion);

// Writes the output in the plan's format: the session's image, or for the
// lossless JPEG rotation the input file itself. A failure is the output's
// write error, or memory when no write failed.
t_failure save_output(const t_conversion& conversion, const std::string& input_path, platform::File& output);

}  // namespace kelvane
