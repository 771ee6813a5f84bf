// BMP files: read 1, 4, 8, 24 bits as stored and 16, 32 bits (plain or with
// bit-field masks) to 24 bits; written with a 40-byte header and a full palette.
#pragma once

#include "platform/file.h"
#include "records/failure.h"
#include "records/image.h"

#include <cstdint>

namespace kelvane {

enum class t_bmp_status {
    ok,
    short_header,  // the file ends inside its headers
    bad_header,  // a size or the pixel offset out of bounds
    top_down,  // negative height
    unsupported_kind,  // a bit count or compression not read
    too_large,
    read_failed,  // the file gave fewer bytes than its size promised
};
t_failure failure_of(t_bmp_status status);

// The file is open for reading at offset 0; file_size is its size. ok: the
// image holds a new block (the caller records it). Otherwise unchanged.
t_bmp_status bmp_load(t_image& image, platform::File& file, std::uint64_t file_size);

// Writes the image at output_depth (1, 4, 8, 24). False when a byte could not
// be written or the depth is none of those.
bool bmp_save(const t_image& image, std::uint8_t output_depth, platform::File& output);

}  // namespace kelvane
