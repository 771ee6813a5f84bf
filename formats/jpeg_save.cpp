// JPEG writing: 24-bit rows (palette images expanded first) pass to the
// library as blue, green, red (JCS_EXT_BGR), top row of the picture first,
// i.e. from the last row of the bottom-up block. Optimised Huffman tables
// (for sequential output made by jpeg_optimise_tables from the file coded
// with the standard ones in memory, which spares the library's coefficient
// image of the whole picture and gives the same bytes),
// luminance sampled by jpeg_sampling, optional gray and progression, the
// quality with baseline tables, the kept metadata (formats/kept_metadata.h)
// right after the JFIF header: EXIF and XMP as APP1 markers, the ICC
// profile in APP2 chunks, IPTC in an APP13 marker of Photoshop's resources;
// then the comment as a COM marker.
#include "formats/jpeg.h"
#include "formats/jpeg_codec.h"
#include "formats/jpeg_tables.h"
#include "formats/kept_metadata.h"
#include "imaging/expand.h"

#include <vector>

namespace kelvane {

namespace {

constexpr std::size_t max_comment_bytes = jpeg_marker_limit;
constexpr unsigned char exif_head[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char xmp_head[] = "http://ns.adobe.com/xap/1.0/";  // with its zero
constexpr char icc_head[] = "ICC_PROFILE";  // with its zero, then number and count
constexpr std::size_t icc_chunk_bytes = max_comment_bytes - sizeof icc_head - 2;
constexpr char photoshop_head[] = "Photoshop 3.0";  // with its zero

struct t_save_context {
    jpeg_compress_struct compressor;
    t_jpeg_error error;
    std::jmp_buf jump;
    t_encode_stop stop;
    t_jpeg_memory_destination coded;  // sequential output, with the standard tables
};

using t_bytes = std::vector<std::uint8_t>;

}  // namespace

std::vector<std::pair<int, t_bytes>> jpeg_metadata_markers(const t_kept_metadata& kept)
{
    std::vector<std::pair<int, t_bytes>> markers;
    auto add = [&](int marker, const auto& head, std::size_t head_bytes, const t_bytes& data) {
        if (data.empty() || data.size() > max_comment_bytes - head_bytes)
            return;
        t_bytes bytes(reinterpret_cast<const std::uint8_t*>(head),
                      reinterpret_cast<const std::uint8_t*>(head) + head_bytes);
        bytes.insert(bytes.end(), data.begin(), data.end());
        markers.emplace_back(marker, std::move(bytes));
    };
    add(JPEG_APP0 + 1, exif_head, sizeof exif_head, kept.exif);
    add(JPEG_APP0 + 1, xmp_head, sizeof xmp_head, kept.xmp);
    const std::size_t chunks = (kept.icc.size() + icc_chunk_bytes - 1) / icc_chunk_bytes;
    for (std::size_t i = 0; i < chunks && chunks <= 255; ++i) {
        t_bytes chunk(icc_head, icc_head + sizeof icc_head);
        chunk.push_back(static_cast<std::uint8_t>(i + 1));
        chunk.push_back(static_cast<std::uint8_t>(chunks));
        const auto from = kept.icc.begin() + static_cast<std::ptrdiff_t>(i * icc_chunk_bytes);
        chunk.insert(chunk.end(), from,
                     from +
                         static_cast<std::ptrdiff_t>(std::min(icc_chunk_bytes, kept.icc.size() - i * icc_chunk_bytes)));
        markers.emplace_back(JPEG_APP0 + 2, std::move(chunk));
    }
    if (!kept.iptc.empty() && kept.iptc.size() <= 0xFFFFFFu) {
        // One resource: "8BIM", id 0x0404, an empty name padded to two
        // bytes, the size, the records padded to an even length.
        const auto size = static_cast<std::uint32_t>(kept.iptc.size());
        t_bytes resource = {'8',
                            'B',
                            'I',
                            'M',
                            0x04,
                            0x04,
                            0,
                            0,
                            static_cast<std::uint8_t>(size >> 24),
                            static_cast<std::uint8_t>(size >> 16),
                            static_cast<std::uint8_t>(size >> 8),
                            static_cast<std::uint8_t>(size)};
        resource.insert(resource.end(), kept.iptc.begin(), kept.iptc.end());
        if (size % 2)
            resource.push_back(0);
        add(JPEG_APP0 + 13, photoshop_head, sizeof photoshop_head, resource);
    }
    return markers;
}

void jpeg_start_encoding(jpeg_compress_struct& compressor, const t_jpeg_options& options, JDIMENSION width,
                         JDIMENSION height, bool optimise_tables, const std::vector<std::pair<int, t_bytes>>& markers,
                         const std::string& comment)
{
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&compressor);
    compressor.optimize_coding = optimise_tables ? TRUE : FALSE;
    compressor.comp_info[0].h_samp_factor = options.sampling;
    compressor.comp_info[0].v_samp_factor = options.sampling;
    if (options.gray)
        jpeg_set_colorspace(&compressor, JCS_GRAYSCALE);
    // After the colour space: the scan script follows the component count.
    if (options.progressive)
        jpeg_simple_progression(&compressor);
    jpeg_set_quality(&compressor, options.quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    for (const auto& [marker, data] : markers)
        jpeg_write_marker(&compressor, marker, data.data(), static_cast<unsigned int>(data.size()));
    if (options.comment_on && !comment.empty())
        jpeg_write_marker(&compressor, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          static_cast<unsigned int>(comment.size()));
}

namespace {

struct t_rows {
    const std::uint8_t* pixels;  // bottom-up, blue, green, red
    std::uint64_t stride;
    JDIMENSION width;
    JDIMENSION height;
};

bool encode(t_save_context& context, const t_jpeg_options& options, const t_rows& rows, const std::string& comment,
            const std::vector<std::pair<int, t_bytes>>& markers, platform::File& output)
{
    jpeg_compress_struct& compressor = context.compressor;
    compressor.err = jpeg_error_setup(context.error, context.jump);
    if (setjmp(context.jump)) {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    jpeg_create_compress(&compressor);
    jpeg_stop_encoding_on_request(&compressor, context.stop);
    // Progressive output needs every coefficient anyway: the library
    // optimises its tables itself.
    if (options.progressive)
        jpeg_file_destination(&compressor, output);
    else
        jpeg_memory_destination(&compressor, context.coded);
    jpeg_start_encoding(compressor, options, rows.width, rows.height, options.progressive, markers, comment);
    while (compressor.next_scanline < compressor.image_height) {
        // The library only reads the row; its interface has no const.
        auto* row = const_cast<JSAMPLE*>(rows.pixels + rows.stride * (rows.height - 1 - compressor.next_scanline));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return true;
}

}  // namespace

bool jpeg_save(const t_jpeg_options& options, const t_image& image, const std::string& comment, platform::File& output)
{
    if (comment.size() > max_comment_bytes && options.comment_on)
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
    const auto markers = jpeg_metadata_markers(kept_metadata(options.metadata, image, options.gray));
    t_save_context context{};
    if (!encode(context, options, rows, comment, markers, output))
        return false;
    if (options.progressive)
        return true;
    std::vector<std::uint8_t> optimised;
    return jpeg_optimise_tables(context.coded.bytes, optimised) && output.write(optimised.data(), optimised.size());
}

}  // namespace kelvane
