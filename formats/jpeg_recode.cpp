// JPEG to JPEG row by row: each scan line the decoder gives (gray through
// the gray palette, colours converted to sRGB as the whole-picture path
// converts them) goes straight to the encoder, which writes with the
// library's standard Huffman tables into memory; jpeg_optimise_tables then
// makes the file the whole-picture path writes, with optimised tables. The
// whole picture is never held, nor the coefficient image the library keeps
// to optimise its tables itself. A stop asked for ends it at the next row
// it reads, or of the tables' passes.
#include "formats/jpeg.h"
#include "formats/jpeg_codec.h"
#include "formats/jpeg_extras.h"
#include "formats/jpeg_tables.h"
#include "imaging/colour_profile.h"
#include "imaging/expand.h"
#include "platform/page_alloc.h"
#include "records/declared_pixels.h"
#include "records/file_stop.h"
#include "records/image_budget.h"

#include <optional>

#include <jerror.h>

namespace kelvane {

namespace {

struct t_recode_context {
    jpeg_decompress_struct decompressor;
    t_jpeg_error decoder_error;
    std::jmp_buf decoder_jump;
    jpeg_compress_struct compressor;
    t_jpeg_error encoder_error;
    std::jmp_buf encoder_jump;
    bool encoding = false;  // the compressor is created
    t_scan_limit scans;
    t_jpeg_status status;
    std::uint8_t gray_palette[4 * 256];
    std::optional<t_srgb_rows> srgb;
    t_jpeg_memory_destination coded;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> markers;
    t_image described;  // the file's size and extras, for its kept metadata
};

// Gray or colour, in the stored orientation (or with the turn off), to a
// sequential output.
bool goes_row_by_row(const jpeg_decompress_struct& decompressor, const t_jpeg_recode_options& recoding,
                     const t_jpeg_options& jpeg, const t_image_extras& extras)
{
    const bool upright = !recoding.turn_upright || extras.orientation == t_orientation::upright;
    const bool components = decompressor.out_color_space == JCS_GRAYSCALE || decompressor.out_color_space == JCS_RGB;
    return upright && components && !jpeg.progressive;
}

JSAMPROW library_row(jpeg_decompress_struct& decompressor, JDIMENSION bytes)
{
    return (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE, bytes, 1)[0];
}

void end_both(t_recode_context& context)
{
    jpeg_destroy_decompress(&context.decompressor);
    if (context.encoding)
        jpeg_destroy_compress(&context.compressor);
    context.encoding = false;
}

// Every scan line through the encoder.
void pass_rows(t_recode_context& context, bool gray)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    const JDIMENSION width = decompressor.output_width;
    JSAMPROW gray_row = gray ? library_row(decompressor, width) : nullptr;
    JSAMPROW row = library_row(decompressor, 3 * width);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW decoded = gray ? gray_row : row;
        if (jpeg_read_scanlines(&decompressor, &decoded, 1) != 1)
            ERREXIT(&decompressor, JERR_TOO_LITTLE_DATA);
        if (gray)
            expand_row_to_24(context.gray_palette, 8, gray_row, width, row);
        else if (context.srgb)
            context.srgb->convert(row, static_cast<std::int32_t>(width));
        jpeg_write_scanlines(&context.compressor, &row, 1);
    }
}

// Outside recode, which holds the jump points: what the conversion needs
// beside the rows, and the charge of what it holds.
void prepare(t_recode_context& context, const t_jpeg_recode_options& recoding, const t_jpeg_options& jpeg, bool gray)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    const std::uint64_t held = jpeg_recode_held_bytes(decompressor);
    charge_image_budget_ahead(held);
    decompressor.mem->max_memory_to_use = static_cast<long>(library_memory_cap(held));
    context.described.width = static_cast<std::int32_t>(decompressor.image_width);
    context.described.height = static_cast<std::int32_t>(decompressor.image_height);
    context.markers = jpeg_metadata_markers(kept_metadata(jpeg.metadata, context.described, jpeg.gray));
    const bool converts = converts_to_srgb(recoding.use_profiles, context.described.extras.icc);
    if (gray) {
        for (unsigned i = 0; i < 256; ++i) {
            auto* entry = context.gray_palette + 4 * i;
            entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
            entry[3] = 0;
        }
        if (converts)
            convert_palette_to_srgb(context.gray_palette, 256, context.described.extras.icc);
    } else if (converts) {
        context.srgb = t_srgb_rows::make(context.described.extras.icc);
    }
}

t_jpeg_status recode(t_recode_context& context, platform::File& input, const t_jpeg_recode_options& recoding,
                     const t_jpeg_options& jpeg, const t_load_options& options, const std::string& comment,
                     t_jpeg_recode& result)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    jpeg_compress_struct& compressor = context.compressor;
    decompressor.err = jpeg_error_setup(context.decoder_error, context.decoder_jump);
    compressor.err = jpeg_error_setup(context.encoder_error, context.encoder_jump);
    if (setjmp(context.decoder_jump)) {
        end_both(context);
        if (jpeg_scan_limit_exceeded(context.scans))
            return t_jpeg_status::too_many_scans;
        if (jpeg_stopped(context.scans))
            return t_jpeg_status::stopped;
        return jpeg_memory_error(context.decoder_error) ? t_jpeg_status::too_large : context.status;
    }
    if (setjmp(context.encoder_jump)) {
        end_both(context);
        return t_jpeg_status::too_large;
    }
    context.status = t_jpeg_status::damaged_header;
    jpeg_create_decompress(&decompressor);
    jpeg_limit_scans(&decompressor, context.scans);
    decompressor.mem->max_memory_to_use = platform::page_alloc_limit;
    jpeg_file_source(&decompressor, input);
    jpeg_keep_extras_markers(&decompressor);
    jpeg_read_header(&decompressor, TRUE);
    context.described.extras = jpeg_extras(&decompressor);
    const bool gray = decompressor.out_color_space == JCS_GRAYSCALE;
    // A file refused for its declared size is refused by the whole-picture
    // path, with its reason.
    if (!goes_row_by_row(decompressor, recoding, jpeg, context.described.extras) ||
        declares_too_many_pixels(options, decompressor.image_width, decompressor.image_height)) {
        end_both(context);
        return t_jpeg_status::ok;
    }
    decompressor.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    result.streamed = true;
    prepare(context, recoding, jpeg, gray);
    context.status = t_jpeg_status::damaged_data;
    jpeg_start_decompress(&decompressor);
    if (decompressor.output_components != (gray ? 1 : 3))
        ERREXIT(&decompressor, JERR_BAD_IN_COLORSPACE);
    jpeg_create_compress(&compressor);
    context.encoding = true;
    jpeg_memory_destination(&compressor, context.coded);
    jpeg_start_encoding(compressor, jpeg, decompressor.output_width, decompressor.output_height, false, context.markers,
                        comment);
    pass_rows(context, gray);
    jpeg_finish_compress(&compressor);
    jpeg_finish_decompress(&decompressor);
    result.end_missing = jpeg_source_ended_early(&decompressor);
    end_both(context);
    return t_jpeg_status::ok;
}

}  // namespace

std::uint64_t jpeg_recode_held_bytes(jpeg_decompress_struct& decompressor)
{
    const std::uint64_t width = decompressor.image_width;
    const std::uint64_t height = decompressor.image_height;
    // The library's rows on both sides: a band of 16 lines of each colour
    // for the decoder's and the encoder's sampling, and the rows between.
    std::uint64_t held = 4 * 16 * 3 * width;
    // The coded file before its tables are optimised, then after: about a
    // byte for a pixel at most for photos, twice.
    held += 2 * width * height;
    // A file of several scans keeps every coefficient.
    if (jpeg_has_multiple_scans(&decompressor))
        for (int c = 0; c < decompressor.num_components; ++c)
            held += std::uint64_t{decompressor.comp_info[c].width_in_blocks} *
                    decompressor.comp_info[c].height_in_blocks * 64 * sizeof(JCOEF);
    return held;
}

t_jpeg_status jpeg_recode(const t_jpeg_recode_options& recoding, const t_jpeg_options& jpeg, const std::string& comment,
                          platform::File& input, const t_load_options& options, platform::File& output,
                          t_jpeg_recode& result)
{
    result = {};
    // The whole-picture path refuses such a comment.
    if (jpeg.comment_on && comment.size() > jpeg_marker_limit)
        return t_jpeg_status::ok;
    t_recode_context context{};
    const t_jpeg_status status = recode(context, input, recoding, jpeg, options, comment, result);
    t_jpeg_status outcome = status;
    if (status == t_jpeg_status::ok && result.streamed) {
        std::vector<std::uint8_t> optimised;
        if (!jpeg_optimise_tables(context.coded.bytes, optimised))
            outcome = stop_requested() ? t_jpeg_status::stopped : t_jpeg_status::too_large;
        else if (!output.write(optimised.data(), optimised.size()))
            result.write_failed = true;
    }
    return outcome;
}

}  // namespace kelvane
