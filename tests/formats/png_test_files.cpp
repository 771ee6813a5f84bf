/*
 * Builds PNG files in memory and loads PNG files through the reader, so that tests can look at
 * single pixels. A png_file starts as the signature and grows by whatever is appended, in call
 * order, with no check that the result is valid. Loading takes bytes through a temporary file to
 * png_read, and the accessors of loaded_png then read the image it filled.
 */
#include "tests/formats/png_test_files.h"

#include "formats/png_chunk.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

#include <zlib.h>

#include <stdexcept>

namespace kelvane {

bytes zlib_compress(const bytes& raw, int level)
{
    // The size goes in as the capacity of the buffer and comes back as the length used, hence the
    // second resize.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

bytes png_chunk_bytes(const std::string& type, const bytes& data)
{
    // Room for the length and the type, which must be exactly four characters.
    bytes out(8);
    png_put_u32(out.data(), static_cast<std::uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), out.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length field.
    std::uint32_t crc = png_crc_update(png_crc_start(), out.data() + 4, 4 + data.size());
    out.resize(out.size() + 4);
    png_put_u32(out.data() + out.size() - 4, crc);
    return out;
}

bytes ihdr_data(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type,
                std::uint8_t interlace)
{
    // Bytes 10 and 11, the compression and filter methods, stay 0.
    bytes data(13);
    png_put_u32(data.data(), width);
    png_put_u32(data.data() + 4, height);
    data[8] = bit_depth;
    data[9] = color_type;
    data[12] = interlace;
    return data;
}

png_file::png_file() : data(std::begin(png_signature), std::end(png_signature)) {}

png_file& png_file::chunk(const std::string& type, const bytes& chunk_data)
{
    return raw(png_chunk_bytes(type, chunk_data));
}

png_file& png_file::raw(const bytes& more)
{
    data.insert(data.end(), more.begin(), more.end());
    return *this;
}

png_file& png_file::ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type,
                         std::uint8_t interlace)
{
    return chunk("IHDR", ihdr_data(width, height, bit_depth, color_type, interlace));
}

std::uint32_t loaded_png::value(int x, int y) const
{
    std::uint64_t stride = row_stride(image.width, image.bit_count);
    // Rows are stored bottom up: in an image 4 high, y = 0 is stored row 3.
    const std::uint8_t* row = image.pixels + (image.height - 1 - y) * stride;
    switch (image.bit_count) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8: return row[x];
    default:
        return std::uint32_t{row[3 * x]} | std::uint32_t{row[3 * x + 1]} << 8 | std::uint32_t{row[3 * x + 2]} << 16;
    }
}

std::array<std::uint8_t, 3> loaded_png::palette_rgb(int index) const
{
    // Entries are four bytes, blue first.
    const std::uint8_t* e = image.palette + 4 * index;
    return {e[2], e[1], e[0]};
}

std::array<std::uint8_t, 3> loaded_png::rgb(int x, int y) const
{
    std::uint32_t v = value(x, y);
    if (image.bit_count == 24)
        return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return palette_rgb(static_cast<int>(v));
}

void load_png_file(const std::string& path, loaded_png& result)
{
    platform::File file = platform::File::open_read(path);
    if (!file.is_open())
        throw std::runtime_error("cannot open " + path);
    t_png_reader reader{};
    result.ok = png_read(reader, result.image, file);
    // Copied on failure too, so tests can check why a load was refused.
    result.status = reader.status;
    if (result.ok)
        record_loaded_image(result.image);
}

void load_png_bytes(const bytes& file, loaded_png& result)
{
    TempDir dir;
    load_png_file(dir.write("in.png", file), result);
}

}  // namespace kelvane
