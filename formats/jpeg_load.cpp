// JPEG reading: the file decodes at full size in the library's own output
// colour space, gray as 8 bits with a gray palette, YCbCr and RGB as 24-bit
// blue, green, red (the library's JCS_EXT_BGR); CMYK and YCCK (which the
// library gives as CMYK) are converted row by row to 24 bits; anything else
// is refused. Scan line k of the file becomes row height − 1 − k of the
// block. The EXIF and the ICC profile go into the image's extras.
//
// For a conversion that shrinks first, a gray or colour file is instead
// converted to sRGB and shrunk row by row as it decodes, into the picture
// correcting (sRGB, upright) and shrinking the whole makes; gray rows go
// through the gray palette, as the shrink expands them. By the on-load
// method the library first decodes at a reduced scale (its DCT scaling),
// and the shrink starts from that picture towards the size the full one
// gives.
#include "formats/jpeg.h"
#include "formats/jpeg_codec.h"
#include "formats/jpeg_extras.h"
#include "imaging/colour_profile.h"
#include "imaging/expand.h"
#include "imaging/shrink_from_top.h"
#include "imaging/shrink_sideways.h"
#include "platform/page_alloc.h"
#include "records/declared_pixels.h"
#include "records/image_budget.h"

#include <algorithm>
#include <optional>

#include <jerror.h>

namespace kelvane {

namespace {

struct t_load_context {
    jpeg_decompress_struct decompressor;
    t_jpeg_error error;
    std::jmp_buf jump;
    t_image_block block;
    std::optional<t_cmyk_converter> cmyk;
    JSAMPROW cmyk_row;  // in the library's memory
    JSAMPROW gray_row;  // likewise
    std::uint8_t gray_palette[4 * 256];
    std::optional<t_shrink_from_top> shrink;  // upright, mirrored or turned half way
    std::optional<t_shrink_sideways> sideways;  // to be turned a quarter
    std::optional<t_srgb_rows> srgb;
    t_scan_limit scans;
    t_jpeg_status status;  // what a jump from the library means at this point
};

// What the library holds while it decodes, from the header: a file of
// several scans keeps every coefficient (64 of 2 bytes a block, each
// component's blocks rounded up to whole sampling units); a file of one
// scan a band of rows of each component.
std::uint64_t jpeg_library_bytes(jpeg_decompress_struct& decompressor)
{
    const bool every_coefficient = jpeg_has_multiple_scans(&decompressor);
    std::uint64_t bytes = 0;
    for (int c = 0; c < decompressor.num_components; ++c) {
        const jpeg_component_info& component = decompressor.comp_info[c];
        const std::uint64_t h = std::max(component.h_samp_factor, 1);
        const std::uint64_t v = std::max(component.v_samp_factor, 1);
        const std::uint64_t columns = (component.width_in_blocks + h - 1) / h * h;
        const std::uint64_t rows = every_coefficient ? (component.height_in_blocks + v - 1) / v * v : 4 * v;
        bytes += columns * rows * sizeof(JBLOCK);
    }
    return bytes;
}

// A jump from the library: memory, or damage where the decoder was.
t_jpeg_status status_of_error(const t_load_context& context)
{
    if (jpeg_scan_limit_exceeded(context.scans))
        return t_jpeg_status::too_many_scans;
    if (jpeg_stopped(context.scans))
        return t_jpeg_status::stopped;
    return jpeg_memory_error(context.error) ? t_jpeg_status::too_large : context.status;
}

// Components of the image block, or 0 when the file is not gray, YCbCr,
// RGB, CMYK or YCCK.
int choose_output(jpeg_decompress_struct& decompressor)
{
    switch (decompressor.out_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_RGB: decompressor.out_color_space = JCS_EXT_BGR; return 3;
    case JCS_CMYK: return decompressor.num_components == 4 ? 3 : 0;
    default: return 0;
    }
}

void fill_gray_palette(std::uint8_t* palette)
{
    for (unsigned i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<std::uint8_t>(i);
        palette[4 * i + 3] = 0;
    }
}

// Outside decode, which holds the jump point and so no object with a
// destructor. Every row is decoded or the block is dropped, so its pixels
// need not be zeroed first.
bool allocate_output(t_load_context& context, int bit_count)
{
    auto block = allocate_image(static_cast<std::int32_t>(context.decompressor.output_width),
                                static_cast<std::int32_t>(context.decompressor.output_height), bit_count,
                                platform::block_fill::unset);
    if (!block)
        return false;
    context.block = std::move(*block);
    return true;
}

// Outside decode too: the shrinking of the file, and its conversion to
// sRGB.
bool start_shrinking(t_load_context& context, int components, const t_shrink_on_load& settings, bool use_profiles,
                     const t_shrink_size& target, const t_image_extras& extras)
{
    const auto width = static_cast<std::int32_t>(context.decompressor.output_width);
    const auto height = static_cast<std::int32_t>(context.decompressor.output_height);
    const t_orientation orientation = settings.turn_upright ? extras.orientation : t_orientation::upright;
    const bool quick = settings.shrink.quick;
    context.shrink = t_shrink_from_top::make(width, height, orientation, target, quick);
    if (!context.shrink)
        context.sideways = t_shrink_sideways::make(width, height, orientation, target, quick);
    if (!context.shrink && !context.sideways)
        return false;
    // A profile that cannot be used leaves the colours as they are.
    const bool converts = converts_to_srgb(use_profiles, extras.icc);
    if (components == 1) {
        fill_gray_palette(context.gray_palette);
        if (converts)
            convert_palette_to_srgb(context.gray_palette, 256, extras.icc);
    } else if (converts) {
        context.srgb = t_srgb_rows::make(extras.icc);
    }
    return true;
}

bool turns_a_quarter(t_orientation orientation) { return orientation >= t_orientation::transposed; }

// The upright picture's shrink by the settings, from the file's full size.
std::optional<t_shrink_size> upright_target(const jpeg_decompress_struct& decompressor,
                                            const t_shrink_on_load& settings, const t_image_extras& extras)
{
    auto width = static_cast<std::int32_t>(decompressor.image_width);
    auto height = static_cast<std::int32_t>(decompressor.image_height);
    if (settings.turn_upright && turns_a_quarter(extras.orientation))
        std::swap(width, height);
    return shrink_target(width, height, settings.shrink);
}

// The on-load method decodes at the smallest of the library's scales whose
// picture keeps twice the target's size on both sides, or four times for
// 1/8, the blocks' averages alone; the exact average makes the rest. On
// photos against the exact method: 1/2 and 1/4 keeping the target only gave
// 35.3 dB at worst, keeping twice 44.6 dB; 1/8 keeping twice 38.7 dB, four
// times 45.8 dB.
struct t_library_scale {
    unsigned denominator;
    std::int64_t reach;
};
constexpr t_library_scale library_scales[] = {{8, 4}, {4, 2}, {2, 2}};

void choose_scale(jpeg_decompress_struct& decompressor, const t_shrink_size& target, const t_image_extras& extras,
                  const t_shrink_on_load& settings)
{
    std::int64_t width = target.width;
    std::int64_t height = target.height;
    if (settings.turn_upright && turns_a_quarter(extras.orientation))
        std::swap(width, height);
    for (const auto& [denominator, reach] : library_scales) {
        // The library's scaled sides, rounded up.
        const std::int64_t scaled_width = (std::int64_t{decompressor.image_width} + denominator - 1) / denominator;
        const std::int64_t scaled_height = (std::int64_t{decompressor.image_height} + denominator - 1) / denominator;
        if (scaled_width >= reach * width && scaled_height >= reach * height) {
            decompressor.scale_num = 1;
            decompressor.scale_denom = denominator;
            return;
        }
    }
}

std::uint8_t* next_shrink_row(const t_load_context& context)
{
    return context.shrink ? context.shrink->next_row() : context.sideways->next_row();
}

void shrink_row_done(t_load_context& context)
{
    if (context.shrink)
        context.shrink->row_done();
    else
        context.sideways->row_done();
}

JSAMPROW library_row(jpeg_decompress_struct& decompressor, JDIMENSION bytes)
{
    return (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE, bytes, 1)[0];
}

void read_scanline(jpeg_decompress_struct& decompressor, JSAMPROW row)
{
    if (jpeg_read_scanlines(&decompressor, &row, 1) != 1)
        ERREXIT(&decompressor, JERR_TOO_LITTLE_DATA);
}

// Every scan line into the shrink, gray ones through the gray palette.
void decode_shrinking(t_load_context& context, int components)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    const bool gray = components == 1;
    if (gray)
        context.gray_row = library_row(decompressor, decompressor.output_width);
    while (decompressor.output_scanline < decompressor.output_height) {
        std::uint8_t* row = next_shrink_row(context);
        read_scanline(decompressor, gray ? context.gray_row : row);
        if (gray)
            expand_row_to_24(context.gray_palette, 8, context.gray_row, decompressor.output_width, row);
        else if (context.srgb)
            context.srgb->convert(row, static_cast<std::int32_t>(decompressor.output_width));
        shrink_row_done(context);
    }
    if (context.shrink)
        context.block = context.shrink->finish();
}

// Every scan line into the block, bottom row last.
void decode_whole(t_load_context& context, int bit_count, bool four_inks)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    const std::uint64_t stride = row_stride(decompressor.output_width, bit_count);
    if (four_inks)
        context.cmyk_row = library_row(decompressor, decompressor.output_width * 4);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = context.block.pixels + stride * (decompressor.output_height - 1 - decompressor.output_scanline);
        read_scanline(decompressor, four_inks ? context.cmyk_row : row);
        if (four_inks)
            context.cmyk->convert(context.cmyk_row, row, decompressor.output_width);
    }
    if (bit_count == 8)
        fill_gray_palette(context.block.palette);
}

t_jpeg_status decode(t_load_context& context, platform::File& file, const t_load_options& options,
                     const t_shrink_on_load* shrink_first, t_image_extras& extras)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    decompressor.err = jpeg_error_setup(context.error, context.jump);
    if (setjmp(context.jump)) {
        jpeg_destroy_decompress(&decompressor);
        context.block = {};
        return status_of_error(context);
    }
    context.status = t_jpeg_status::damaged_header;
    jpeg_create_decompress(&decompressor);
    jpeg_limit_scans(&decompressor, context.scans);
    jpeg_file_source(&decompressor, file);
    jpeg_keep_extras_markers(&decompressor);
    jpeg_read_header(&decompressor, TRUE);
    extras = jpeg_extras(&decompressor);
    const int components = choose_output(decompressor);
    const int bit_count = 8 * components;
    if (components == 0) {
        jpeg_destroy_decompress(&decompressor);
        return t_jpeg_status::other_colour_space;
    }
    // Refused before any scan is decoded when the block could never be had.
    const std::optional<std::uint64_t> whole_bytes = image_block_size(
        bitmap_header_size + palette_bytes(bit_count), decompressor.image_width, decompressor.image_height, bit_count);
    if (!whole_bytes) {
        jpeg_destroy_decompress(&decompressor);
        return t_jpeg_status::too_large;
    }
    if (declares_too_many_pixels(options, decompressor.image_width, decompressor.image_height)) {
        jpeg_destroy_decompress(&decompressor);
        return t_jpeg_status::too_many_pixels;
    }
    // Charged before the library allocates its buffers, and the library
    // held to what the file's header says it will take. A file of one scan
    // that is shrunk as it decodes holds a few rows beside the shrunk
    // picture, whose block charges the budget.
    const std::uint64_t library_bytes = jpeg_library_bytes(decompressor);
    if (!shrink_first || jpeg_has_multiple_scans(&decompressor))
        charge_image_budget_ahead(file_peak_bytes(library_bytes, *whole_bytes));
    decompressor.mem->max_memory_to_use = static_cast<long>(library_memory_cap(library_bytes));
    const bool four_inks = decompressor.out_color_space == JCS_CMYK;
    if (four_inks) {
        // Adobe's marker means inverted samples, as Adobe writes them.
        context.cmyk.emplace(options.use_profiles ? std::span<const std::uint8_t>(extras.icc)
                                                  : std::span<const std::uint8_t>(),
                             decompressor.saw_Adobe_marker);
    }
    std::optional<t_shrink_size> target;
    if (shrink_first) {
        target = upright_target(decompressor, *shrink_first, extras);
        if (target) {
            extras.shrink_width = target->width;
            extras.shrink_height = target->height;
            if (shrink_first->scaled)
                choose_scale(decompressor, *target, extras, *shrink_first);
        }
    }
    context.status = t_jpeg_status::damaged_data;
    jpeg_start_decompress(&decompressor);
    const int decoded = four_inks ? 4 : components;
    if (decompressor.output_components != decoded) {
        jpeg_destroy_decompress(&decompressor);
        return t_jpeg_status::too_large;
    }
    if (!four_inks && target &&
        start_shrinking(context, components, *shrink_first, options.use_profiles, *target, extras)) {
        decode_shrinking(context, components);
    } else {
        if (!allocate_output(context, bit_count)) {
            jpeg_destroy_decompress(&decompressor);
            return t_jpeg_status::too_large;
        }
        decode_whole(context, bit_count, four_inks);
    }
    jpeg_finish_decompress(&decompressor);
    extras.end_missing = jpeg_source_ended_early(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return t_jpeg_status::ok;
}

t_jpeg_status load(t_image& image, platform::File& file, const t_load_options& options,
                   const t_shrink_on_load* shrink_first, bool& shrunk)
{
    t_load_context context{};
    t_image_extras extras;
    if (auto status = decode(context, file, options, shrink_first, extras); status != t_jpeg_status::ok)
        return status;
    shrunk = context.shrink || context.sideways;
    image.extras = std::move(extras);
    if (context.sideways && !context.sideways->finish(image)) {
        release_image(image);
        return t_jpeg_status::too_large;
    }
    if (!context.sideways)
        adopt_image(image, std::move(context.block));
    return t_jpeg_status::ok;
}

}  // namespace

t_failure failure_of(t_jpeg_status status)
{
    switch (status) {
    case t_jpeg_status::ok: return {};
    case t_jpeg_status::damaged_header: return make_failure(failure_reason::damaged_header);
    case t_jpeg_status::damaged_data: return make_failure(failure_reason::damaged_data);
    case t_jpeg_status::other_colour_space: return make_failure(failure_reason::unsupported, "this JPEG colour space");
    case t_jpeg_status::too_many_scans:
        return make_failure(failure_reason::too_many_scans, std::to_string(jpeg_scan_limit));
    case t_jpeg_status::too_many_pixels: return make_failure(failure_reason::too_many_pixels);
    case t_jpeg_status::stopped: return make_failure(failure_reason::stopped);
    case t_jpeg_status::too_large: break;
    }
    return make_failure(failure_reason::too_large);
}

t_jpeg_status jpeg_load(t_image& image, platform::File& file, const t_load_options& options)
{
    bool shrunk = false;
    return load(image, file, options, nullptr, shrunk);
}

t_jpeg_status jpeg_load_shrinking(t_image& image, platform::File& file, const t_load_options& options,
                                  const t_shrink_on_load& shrink, bool& shrunk)
{
    return load(image, file, options, &shrink, shrunk);
}

}  // namespace kelvane
