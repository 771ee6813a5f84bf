/*
 * Reads and writes PNG files row by row with libpng. The three reading functions share one helper,
 * which opens the file and reads its header, then hands control to a lambda that picks the
 * transforms and takes the rows. Conversion gathers the rows and palette in memory and passes them
 * to the encoder once the reader is closed. A libpng error jumps back to the setjmp of the
 * function that owns the structures and comes out as false.
 */
#include "bench/png_libpng_reference.h"

#include "platform/page_alloc.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

using namespace kelvane;

bool libpng_encode(const std::string& path, const std::vector<std::uint8_t>& rows, int width, int height, bool palette,
                   const std::vector<std::uint8_t>& palette_rgb, int level)
{
    // Opening with "wb" empties an existing file at once, so its old contents are gone even if
    // encoding fails later.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, palette ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(png, info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::vector<png_color> colors;
    // An incomplete triple at the end is dropped: 7 bytes give two colours, since i = 6 fails 6 +
    // 2 < 7.
    for (std::size_t i = 0; i + 2 < palette_rgb.size(); i += 3)
        colors.push_back({palette_rgb[i], palette_rgb[i + 1], palette_rgb[i + 2]});
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // image data.
    if (palette)
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    png_write_info(png, info);
    // Rows are packed without padding: a width of 5 gives 5 bytes for palette indices and 15 for
    // RGB.
    std::size_t stride = palette ? width : 3 * std::size_t(width);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows.data() + y * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a full disk may show only here; that is why its
    // result decides the return value.
    return std::fclose(file) == 0;
}

namespace {

// Opens the file for libpng, reads its header and runs read(png, info), then
// reads the end; false when the file cannot be opened or libpng fails on
// the way (its error jumps back here, so read holds nothing that needs
// destroying).
template <typename Read>
bool read_with_libpng(const std::string& path, Read read)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    read(png, info);
    // Reading on to the end chunk makes a file that is cut off after its last row fail as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

}  // namespace

bool libpng_decode(const std::string& path, std::uint8_t*& rows)
{
    return read_with_libpng(path, [&](png_structp png, png_infop info) {
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB)
            png_set_bgr(png);
        // Applies the chosen transforms to the info structure, so it must run before the row size
        // is asked for.
        png_read_update_info(png, info);
        std::size_t stride = png_get_rowbytes(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        // The caller's pointer is set before any row is read, so it holds the block even when a
        // later row fails and the result is false.
        rows = static_cast<std::uint8_t*>(platform::page_alloc(std::uint64_t{stride} * height));
        if (!rows)
            png_error(png, "no memory");
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, rows + y * stride, nullptr);
    });
}

bool libpng_read_rgb(const std::string& path, std::vector<std::uint8_t>& rows, int& width, int& height)
{
    return read_with_libpng(path, [&](png_structp png, png_infop info) {
        // Together these four transforms bring every colour type to three 8-bit samples a pixel,
        // which the row size of 3 × width below relies on.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        rows.resize(3 * std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            png_read_row(png, rows.data() + 3 * std::size_t(y) * width, nullptr);
    });
}

bool libpng_convert(const std::string& from, const std::string& to, int level)
{
    std::vector<std::uint8_t> rows, palette_rgb;
    png_uint_32 width = 0, height = 0;
    bool palette = false;
    const bool read = read_with_libpng(from, [&](png_structp reader, png_infop reader_info) {
        width = png_get_image_width(reader, reader_info);
        height = png_get_image_height(reader, reader_info);
        palette = png_get_color_type(reader, reader_info) == PNG_COLOR_TYPE_PALETTE;
        png_colorp colors = nullptr;
        int color_count = 0;
        if (palette && png_get_PLTE(reader, reader_info, &colors, &color_count)) {
            // The colours belong to the reader's info structure, which is destroyed before the
            // encoder runs, so they are copied out here.
            for (int i = 0; i < color_count; ++i)
                palette_rgb.insert(palette_rgb.end(), {colors[i].red, colors[i].green, colors[i].blue});
        }
        // No transform is set, so this is the stored row size. The encoder steps by width or 3 ×
        // width bytes, which it equals for 8-bit palette and 8-bit RGB images.
        std::size_t stride = png_get_rowbytes(reader, reader_info);
        rows.resize(stride * height);
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(reader, rows.data() + y * stride, nullptr);
    });
    // When reading fails the encoder is not called, and the output path stays untouched.
    return read &&
           libpng_encode(to, rows, static_cast<int>(width), static_cast<int>(height), palette, palette_rgb, level);
}
