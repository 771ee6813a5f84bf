// 24-bit copies of palette images.
#pragma once

#include "core/load_image.h"

#include <cstdint>

// Writes the image's pixels as blue, green, red rows (bottom row first) into
// a zero-filled destination of destination_stride × height bytes. A 24-bit
// image's rows are copied. Fill bytes are not written.
void expand_to_24(const t_load_image& image, std::uint8_t* destination, std::uint64_t destination_stride);
