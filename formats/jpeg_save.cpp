// JPEG writing: 24-bit rows (palette images expanded first) pass to the
// library as blue, green, red (JCS_EXT_BGR), top row of the picture first,
// i.e. from the last row of the bottom-up block. Optimised Huffman tables,
// luminance sampled by jpeg_sampling, optional gray and progression, the
// quality with baseline tables, the input's EXIF (keep_exif) as an APP1
// marker right after the JFIF header, and the comment as a COM marker.
#include "formats/jpeg.h"
#include "formats/jpeg_codec.h"
#include "formats/exif.h"
#include "imaging/expand.h"

#include <vector>

namespace kelvane {

namespace {

// The most a COM marker can carry.
constexpr std::size_t max_comment_bytes = 65533;
constexpr unsigned char exif_head[6] = {'E', 'x', 'i', 'f', 0, 0};

struct t_save_context {
    jpeg_compress_struct compressor;
    t_jpeg_error error;
    std::jmp_buf jump;
};

struct t_rows {
    const std::uint8_t* pixels;  // bottom-up, blue, green, red
    std::uint64_t stride;
    JDIMENSION width;
    JDIMENSION height;
};

bool encode(t_save_context& context, const t_save_image& settings, const t_rows& rows, const std::string& comment,
            const std::vector<std::uint8_t>& exif, platform::File& output)
{
    jpeg_compress_struct& compressor = context.compressor;
    compressor.err = jpeg_error_setup(context.error, context.jump);
    if (setjmp(context.jump)) {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    jpeg_create_compress(&compressor);
    jpeg_file_destination(&compressor, output);
    compressor.image_width = rows.width;
    compressor.image_height = rows.height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&compressor);
    compressor.optimize_coding = TRUE;
    compressor.comp_info[0].h_samp_factor = settings.jpeg_sampling;
    compressor.comp_info[0].v_samp_factor = settings.jpeg_sampling;
    if (settings.jpeg_gray)
        jpeg_set_colorspace(&compressor, JCS_GRAYSCALE);
    // After the colour space: the scan script follows the component count.
    if (settings.jpeg_progressive)
        jpeg_simple_progression(&compressor);
    jpeg_set_quality(&compressor, settings.jpeg_quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&compressor, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
    if (settings.comment_on && !comment.empty())
        jpeg_write_marker(&compressor, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          static_cast<unsigned int>(comment.size()));
    while (compressor.next_scanline < compressor.image_height) {
        // The library only reads the row; its interface has no const.
        auto* row = const_cast<JSAMPLE*>(rows.pixels + rows.stride * (rows.height - 1 - compressor.next_scanline));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return true;
}

// The APP1 payload for keep_exif: the input's EXIF with Orientation 1 when
// the picture was turned upright by it, the output's dimensions and no
// thumbnail. Empty when there is none, it is damaged or too long.
std::vector<std::uint8_t> exif_marker(const t_save_image& settings, const t_load_image& image)
{
    const std::vector<std::uint8_t>& exif = image.extras.exif;
    if (!settings.keep_exif || exif.empty() || exif.size() > max_comment_bytes - sizeof exif_head)
        return {};
    std::vector<std::uint8_t> marker(std::begin(exif_head), std::end(exif_head));
    marker.insert(marker.end(), exif.begin(), exif.end());
    t_exif_changes changes;
    if (settings.exif_turn)
        changes.orientation = t_orientation::upright;
    changes.width = static_cast<std::uint32_t>(image.width);
    changes.height = static_cast<std::uint32_t>(image.height);
    changes.drop_thumbnail = true;
    if (!exif_edit(std::span<std::uint8_t>(marker).subspan(sizeof exif_head), changes))
        return {};
    return marker;
}

}  // namespace

bool jpeg_save(const t_save_image& settings, const t_load_image& image, const std::string& comment,
               platform::File& output)
{
    if (comment.size() > max_comment_bytes && settings.comment_on)
        return false;
    const std::uint64_t stride = row_stride(image.width, 24);
    if (stride == 0 || image.height < 1)
        return false;
    t_rows rows{image.pixels, stride, static_cast<JDIMENSION>(image.width), static_cast<JDIMENSION>(image.height)};
    if (image.bit_count != 24 && image.bit_count != 1 && image.bit_count != 4 && image.bit_count != 8)
        return false;
    const t_rows_24 expanded(image);
    if (!expanded.rows())
        return false;
    rows.pixels = expanded.rows();
    const std::vector<std::uint8_t> exif = exif_marker(settings, image);
    t_save_context context{};
    return encode(context, settings, rows, comment, exif, output);
}

}  // namespace kelvane
