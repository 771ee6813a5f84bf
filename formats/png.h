// The program's own PNG reader and writer (libdeflate for whole image-data
// streams and chunk CRCs, zlib's streaming inflate for any other stream).
#pragma once

#include "formats/kept_metadata.h"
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

struct t_png_options {
    std::uint8_t depth = 24;  // 1, 4, 8 or 24, as the steps left the image
    std::uint8_t level = 6;  // deflate level 0 to 9
    bool interlace = false;  // Adam7
    bool gray = false;  // 8-bit gray for a depth of 8 from a palette of grays
    bool comment_on = false;  // the comment text goes into a "Comment" text chunk
    bool alpha = false;  // the image's alpha, when it has one, kept: RGBA, or gray and alpha
    t_metadata_options metadata;
};

// Writes the image by the options.
bool png_save(const t_png_options& options, const t_image& image, const std::string& comment, platform::File& output);

}  // namespace kelvane
