// 24-bit copies of palette images.
#pragma once

#include "records/image.h"

#include <cstdint>

namespace kelvane {

// One row of `width` pixels of 1, 4, 8 bits (through the palette) or 24 bits
// as blue, green, red; other depths write nothing.
void expand_row_to_24(const std::uint8_t* palette, int bit_count, const std::uint8_t* in, std::uint64_t width,
                      std::uint8_t* out);

// Writes the image's pixels as blue, green, red rows (bottom row first) into
// a zero-filled destination of destination_stride × height bytes. A 24-bit
// image's rows are copied. Fill bytes are not written.
void expand_to_24(const t_image& image, std::uint8_t* destination, std::uint64_t destination_stride);

// The image's pixels as 24-bit rows of row_stride(width, 24) bytes: a 24-bit
// image's own rows (only read), otherwise an expanded copy that lives as
// long as this object or until release().
class t_rows_24 {
public:
    explicit t_rows_24(const t_image& image);

    // Null when the copy could not be had.
    const std::uint8_t* rows() const { return rows_; }
    // Frees the copy early; rows() is null afterwards.
    void release();

private:
    const std::uint8_t* rows_ = nullptr;
    platform::PageBlock copy_;
};

}  // namespace kelvane
