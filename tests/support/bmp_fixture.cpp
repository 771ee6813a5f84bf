/*
 * Builds BMP files in memory for tests, from a field-by-field description or as ready patterns.
 * canonical_bmp and make_bmp24 fill a t_bmp_fixture and hand it to build_bmp, which lays out the
 * headers, masks, palette, gap and pixels in that order. The two helpers below it serve the
 * checks: file_u32 reads a header field back, and load_bmp_file sends the bytes through a real
 * file into bmp_load.
 */
#include "tests/support/bmp_fixture.h"

#include "formats/bmp.h"

#include <fstream>
#include <stdexcept>

namespace kelvane {

namespace {

// Stores the low size bytes of value, lowest first: 0x0102 with size 2 becomes 02 01. The bytes
// are overwritten in place, so the vector must already reach at + size.
void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> build_bmp(const t_bmp_fixture& f)
{
    const bool masks_after_header = f.masks && f.info_size == 40;
    // With masks after a 40-byte header and no palette or gap, the pixels start at 14 + 40 + 12 =
    // 66. A longer header holds the masks within info_size, so nothing is added for them.
    const std::size_t pixel_offset = 14 + f.info_size + (masks_after_header ? 12 : 0) + f.palette.size() + f.gap;
    // Zero-filled, so the gap and the header fields not set below read as 0.
    std::vector<std::uint8_t> bytes(pixel_offset + f.pixels.size());
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    // An override changes the stored offset alone; the pixels stay where they were laid out, which
    // gives a reader a header that disagrees with the file.
    put(bytes, 10, f.pixel_offset.value_or(static_cast<std::uint32_t>(pixel_offset)), 4);
    put(bytes, 14, f.info_size, 4);
    put(bytes, 18, static_cast<std::uint32_t>(f.width), 4);
    put(bytes, 22, static_cast<std::uint32_t>(f.height), 4);
    put(bytes, 26, 1, 2);
    put(bytes, 28, f.bits, 2);
    put(bytes, 30, f.compression, 4);
    put(bytes, 46, f.colours_used, 4);
    if (f.masks) {
        put(bytes, 54, f.masks->red, 4);
        put(bytes, 58, f.masks->green, 4);
        put(bytes, 62, f.masks->blue, 4);
    }
    std::size_t at = 14 + f.info_size + (masks_after_header ? 12 : 0);
    for (std::uint8_t b : f.palette)
        bytes[at++] = b;
    at += f.gap;
    for (std::uint8_t b : f.pixels)
        bytes[at++] = b;
    return bytes;
}

std::vector<std::uint8_t> canonical_bmp(std::int32_t width, std::int32_t height, int bits)
{
    t_bmp_fixture f{.width = width, .height = height, .bits = static_cast<std::uint16_t>(bits)};
    f.colours_used = palette_bytes(bits) / 4;
    // Palette entries take four bytes, the last of them 0, so the first entry is 1, 8, 15, 0.
    for (std::uint32_t i = 0; i < palette_bytes(bits); ++i)
        f.palette.push_back(i % 4 == 3 ? 0 : static_cast<std::uint8_t>(i * 7 + 1));
    f.pixels.resize(row_stride(width, bits) * static_cast<std::size_t>(height));
    // The step 13 is odd, so 256 neighbouring bytes all differ and a shifted or swapped byte
    // shows.
    for (std::size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return build_bmp(f);
}

std::uint32_t file_u32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, since a value of 128 or more would
    // reach the sign bit of an int. An offset too near the end throws through at().
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

t_bmp_status load_bmp_file(const std::string& path, const std::vector<std::uint8_t>& bytes, t_image& image)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, so that a failure to flush is seen too and the reader below finds
    // the whole file.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    platform::File file = platform::File::open_read(path);
    return bmp_load(image, file, bytes.size());
}

std::vector<std::uint8_t> make_bmp24(int width, int height, std::uint8_t seed)
{
    t_bmp_fixture f{.width = width, .height = height};
    const auto stride = row_stride(width, 24);
    f.pixels.resize(stride * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Rows are stored bottom first: with height 3, row 0 holds y = 2.
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = f.pixels.data() + stride * static_cast<std::size_t>(row) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = seed;
        }
    }
    return build_bmp(f);
}

}  // namespace kelvane
