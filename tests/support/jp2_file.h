// JP2 files written byte by byte around a code stream that opj_compress
// made: opj_compress writes only sRGB or gray colour boxes, and never a
// profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// The colour box's payload for an enumerated colour space (16 sRGB,
// 17 gray, 18 sYCC), and for an ICC profile.
std::vector<std::uint8_t> jp2_enumerated_colour(std::uint32_t space);
std::vector<std::uint8_t> jp2_icc_colour(const std::vector<std::uint8_t>& profile);

// Writes path: the signature, file type, header (image header of three
// 8-bit components and the colour box) and the code stream's box. False
// when the code stream cannot be read or the file written.
bool write_jp2(const std::string& code_stream, const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& colour);

}  // namespace kelvane
