// Crafted files declare pictures far larger than their bytes can hold (a
// 43-byte GIF claiming 32767 x 32767 pixels): each would take gigabytes
// and seconds to decode into a plain picture. A reader refuses such a file
// from its header, before decoding, by the settings' PixPerByte: more
// pixels declared than that many for each byte of the file.
#pragma once

#include "records/image_extras.h"

#include <cstdint>

namespace kelvane {

// Pictures up to this many pixels are never refused for their file's size:
// such a picture takes little memory, and a plain one compresses far.
inline constexpr std::uint64_t pixels_never_too_many = std::uint64_t{1} << 24;

// Whether width x height x frames, declared by a file of the options'
// file_bytes, exceed its pixels_per_byte (and pixels_never_too_many).
bool declares_too_many_pixels(const t_load_options& options, std::uint64_t width, std::uint64_t height,
                              std::uint64_t frames = 1);

}  // namespace kelvane
