// The program's own PNG reader and writer (libdeflate for whole image-data
// streams and chunk CRCs, zlib's streaming inflate for any other stream).
#pragma once

#include "records/failure.h"
#include "records/image.h"
#include "records/settings.h"
#include "platform/file.h"

#include <cstdint>
#include <string>

namespace kelvane {

enum class t_png_read_status : std::int32_t;
t_failure failure_of(t_png_read_status status);

// The file is open for reading at offset 0. ok: the image holds a new block
// (the caller records it) and the file's extras. Otherwise the image is
// unchanged. Only the background of the options concerns PNG.
t_png_read_status png_load(t_image& image, platform::File& file, const t_load_options& options = {});

// Writes the image by output_depth, png_level, png_interlace; the comment
// text goes into a "Comment" text chunk when comment_on is set.
bool png_save(const t_settings& settings, const t_image& image, const std::string& comment, platform::File& output);

}  // namespace kelvane
