/*
 * Takes a loaded image through the chosen steps in memory, then writes it in the output format.
 * process_image comes first: it leaves in the file state the depth that save_output hands to the
 * BMP and PNG writers. Outputs made from the input file skip the steps and go back to that file by
 * its path. The option functions turn the stored settings into what the writers, the shrinker and
 * the JPEG code take, and each save ends as a t_failure, whose default value means success.
 */
#include "run/image_steps.h"

#include "formats/avif_write.h"
#include "formats/bmp.h"
#include "formats/jxl_write.h"
#include "formats/kept_metadata.h"
#include "formats/webp_write.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"
#include "records/file_stop.h"
#include "run/conversion.h"

namespace kelvane {

namespace {

// Finds the reason by elimination, since the writer's bool gives none: an error on the output file
// wins over a stop, and what is left counts as too large. It has to be asked while the output
// still holds the writer's error.
t_failure saved_or_failure(bool saved, const platform::File& output)
{
    if (saved)
        return {};
    // A writer that heard the run's stop ends without a write error.
    if (output.error() != 0)
        return write_failure(output.error());
    return make_failure(stop_requested() ? failure_reason::stopped : failure_reason::too_large);
}

}  // namespace

t_metadata_options metadata_options(const t_settings& settings)
{
    // keep_profile is the reverse of to_srgb: at 0 the profile is kept, at any other value it is
    // not. turned_upright follows the setting, not whether this particular picture was turned.
    return {.keep_exif = settings.keep_exif != 0,
            .drop_gps = settings.drop_gps != 0,
            .turned_upright = settings.exif_turn != 0,
            .keep_profile = settings.to_srgb == 0};
}

t_png_options png_options(const t_settings& settings, std::uint8_t depth)
{
    return {.depth = depth,
            .level = settings.png_level,
            .interlace = settings.png_interlace != 0,
            .gray = settings.png_gray != 0,
            .comment_on = settings.comment_on != 0,
            .alpha = settings.png_alpha != 0,
            .metadata = metadata_options(settings)};
}

t_jpeg_options jpeg_options(const t_settings& settings)
{
    return {.quality = settings.jpeg_quality,
            .progressive = settings.jpeg_progressive != 0,
            .gray = settings.jpeg_gray != 0,
            .sampling = settings.jpeg_sampling,
            .comment_on = settings.comment_on != 0,
            .metadata = metadata_options(settings)};
}

t_jpeg_recode_options jpeg_recode_options(const t_settings& settings)
{
    return {.turn_upright = settings.exif_turn != 0, .use_profiles = settings.to_srgb != 0};
}

t_shrink_options shrink_options(const t_settings& settings)
{
    // on_load counts as not quick, like exact, so any reduction the reader leaves to shrink_step
    // is done the same way as for exact.
    return {.rule = settings.size_rule,
            .size = settings.shrink_size,
            .box_height = settings.box_height,
            .quick =
                settings.shrink_method != t_shrink_method::exact && settings.shrink_method != t_shrink_method::on_load};
}

t_shrink_on_load shrink_on_load(const t_settings& settings)
{
    // The reader gets the same options that shrink_step builds, so both work to one size rule. The
    // last value is true for on_load alone.
    return {shrink_options(settings), settings.exif_turn != 0, settings.shrink_method == t_shrink_method::on_load};
}

t_jpeg_transform_options jpeg_transform_options(const t_settings& settings)
{
    // The turn is passed on as an option because the transform works from the input file, not from
    // the image that rotate_step turns.
    return {.rotate = settings.rotate_on != 0,
            .rotation = settings.rotation,
            .markers = settings.jpeg_markers,
            .turn_upright = settings.exif_turn != 0,
            .progressive = settings.jpeg_progressive != 0,
            .trim = settings.jpeg_trim != 0};
}

namespace {

t_rotate_pixels rotate_pixels(t_rotation rotation)
{
    switch (rotation) {
    case t_rotation::left90: return rotate_pixels_left90;
    case t_rotation::half_turn: return rotate_pixels_180;
    case t_rotation::right90: return rotate_pixels_right90;
    }
    return nullptr;
}

t_step_status rotate_step(const t_conversion& conversion)
{
    if (!conversion.plan.rotation)
        return t_step_status::no_memory;
    // One routine turns both the alpha and the picture, which keeps them aligned. The alpha goes
    // first, so if it fails the picture has not been touched. The output depth is left alone here,
    // unlike in the shrink and sharpen steps.
    const t_rotate_pixels pixels = rotate_pixels(*conversion.plan.rotation);
    t_image* alpha = conversion.image.alpha.get();
    if (alpha && !rotate_image(*alpha, pixels))
        return t_step_status::no_memory;
    return rotate_image(conversion.image, pixels) ? t_step_status::ok : t_step_status::no_memory;
}

// The comparison uses the image as the rotation left it, unless the reader
// gave the size by the file's full picture (it shrank it, or decoded it at a
// reduced scale).
t_step_status shrink_step(const t_conversion& conversion)
{
    t_image& image = conversion.image;
    const t_image_extras& extras = image.extras;
    const t_shrink_options options = shrink_options(conversion.settings);
    // Both extras must be above 0 to count as the target. For example, an image decoded at 1200 x
    // 900 with extras of 800 x 600 is shrunk to 800 x 600, without asking shrink_target, which
    // would judge by the reduced 1200 x 900.
    const std::optional<t_shrink_size> target =
        extras.shrink_width > 0 && extras.shrink_height > 0
            ? std::optional<t_shrink_size>(t_shrink_size{extras.shrink_width, extras.shrink_height})
            : shrink_target(image.width, image.height, options);
    // Already at the target, as when the reader did the whole shrink, or no target at all: the
    // pixels and the output depth both stay as they are.
    if (!target || (target->width == image.width && target->height == image.height))
        return t_step_status::ok;
    // The alpha first: on failure the picture is as it was.
    t_image* alpha = image.alpha.get();
    if ((alpha && !shrink_image_to(*alpha, *target, options.quick)) || !shrink_image_to(image, *target, options.quick))
        return t_step_status::no_memory;
    // Reached only once both the alpha and the picture are shrunk. From here on an 8-bit picture
    // is written at 24 bits, unless plan.gray brings it back to 8.
    conversion.file.output_depth = 24;
    return t_step_status::ok;
}

t_step_status sharpen_step(const t_conversion& conversion)
{
    if (!sharpen_image(conversion.image))
        return t_step_status::no_memory;
    conversion.file.output_depth = 24;
    return t_step_status::ok;
}

t_failure save_jpeg_transform(const t_conversion& conversion, const std::string& input_path, platform::File& output)
{
    // Read only after an ok status. It then becomes a warning on an otherwise empty t_failure, so
    // the file still counts as converted.
    bool edge_in_place = false;
    switch (jpeg_transform(jpeg_transform_options(conversion.settings), input_path, output, &edge_in_place)) {
    case t_jpeg_transform_status::ok: {
        t_failure done;
        if (edge_in_place)
            done.warning = t_warning::edge_in_place;
        return done;
    }
    case t_jpeg_transform_status::unreadable: return make_failure(failure_reason::unreadable_file);
    case t_jpeg_transform_status::not_jpeg: return make_failure(failure_reason::not_jpeg);
    case t_jpeg_transform_status::damaged_header: return make_failure(failure_reason::damaged_header);
    case t_jpeg_transform_status::damaged_data: return make_failure(failure_reason::damaged_data);
    case t_jpeg_transform_status::too_large: return make_failure(failure_reason::too_large);
    case t_jpeg_transform_status::too_many_scans:
        return make_failure(failure_reason::too_many_scans, std::to_string(jpeg_scan_limit));
    case t_jpeg_transform_status::stopped: return make_failure(failure_reason::stopped);
    // Leaves the switch for the return below, which takes the reason from the error held by the
    // output file.
    case t_jpeg_transform_status::write_failed: break;
    }
    return write_failure(output.error());
}

t_failure save_webp(const t_conversion& conversion, platform::File& output)
{
    const t_settings& settings = conversion.settings;
    const t_webp_options options{settings.webp_quality, settings.webp_lossless != 0, settings.webp_method};
    // The metadata follows the same settings as for PNG and JPEG, but conversion.comment is not
    // handed to the WebP, AVIF or JPEG XL writer.
    const t_kept_metadata metadata = kept_metadata(metadata_options(settings), conversion.image, false);
    return failure_of(webp_write(options, conversion.image, metadata, output), "WebP", output);
}

t_failure save_avif(const t_conversion& conversion, platform::File& output)
{
    const t_settings& settings = conversion.settings;
    // The cast relies on the stored sampling number matching the values of t_avif_sampling.
    const t_avif_options options{settings.avif_quality, settings.avif_lossless != 0, settings.avif_speed,
                                 static_cast<t_avif_sampling>(settings.avif_sampling)};
    const t_kept_metadata metadata = kept_metadata(metadata_options(settings), conversion.image, false);
    return failure_of(avif_write(options, conversion.image, metadata, output), "AVIF", output);
}

t_failure save_jxl(const t_conversion& conversion, platform::File& output)
{
    const t_settings& settings = conversion.settings;
    const t_jxl_options options{settings.jxl_quality, settings.jxl_lossless != 0, settings.jxl_effort};
    const t_kept_metadata metadata = kept_metadata(metadata_options(settings), conversion.image, false);
    return failure_of(jxl_write(options, conversion.image, metadata, output), "JPEG XL", output);
}

// The input JPEG file itself, recompressed into JPEG XL without loss.
t_failure save_jxl_from_jpeg(const t_conversion& conversion, const std::string& input_path, platform::File& output)
{
    platform::File input = platform::File::open_read(input_path);
    if (!input.is_open())
        return make_failure(failure_reason::unreadable_file, {}, input.error());
    const std::optional<std::uint64_t> size = input.size();
    if (!size)
        return make_failure(failure_reason::unreadable_file, {}, input.error());
    // A JPEG file starts with the bytes FF D8. A PNG, which starts with 89 50, is refused here
    // before memory is taken for the whole file, and so is a file of 0 or 1 bytes, without a read.
    std::uint8_t start[2] = {};
    if (*size < 2 || !input.read_exact(start, 2) || start[0] != 0xFF || start[1] != 0xD8)
        return make_failure(failure_reason::not_jpeg);
    // The size is at least 2 by now, so this is no empty block. It can start unset because the
    // read below fills every byte or the conversion ends.
    platform::PageBlock bytes = platform::PageBlock::allocate(*size, platform::block_fill::unset);
    if (!bytes)
        return make_failure(failure_reason::too_large);
    // The check above moved the file position on by two bytes. Without the seek the read would
    // start at the third byte and come up two short.
    if (!input.seek(0) || !input.read_exact(bytes.data(), *size))
        return make_failure(failure_reason::unreadable_file, {}, input.error());
    // The span only borrows the block, so bytes has to live until the recompression returns.
    const std::span<const std::uint8_t> jpeg(bytes.data(), *size);
    return failure_of(jxl_recompress_jpeg(conversion.settings.jxl_effort, jpeg, output), "JPEG XL", output);
}

}  // namespace

t_failure process_image(const t_conversion& conversion)
{
    const t_plan& plan = conversion.plan;
    if (plan.output && from_input_file(*plan.output))
        return {};
    // Set before the steps, since shrinking and sharpening overwrite it with 24. A picture that is
    // only rotated keeps its own bit count.
    conversion.file.output_depth = conversion.image.bit_count;
    // The order is fixed: the shrink measures the picture as already turned, and the sharpening
    // works on the final size. The first step that fails ends the chain, and its no_memory is
    // reported as too_large.
    if ((plan.rotate && rotate_step(conversion) != t_step_status::ok) ||
        (plan.shrink && shrink_step(conversion) != t_step_status::ok) ||
        (plan.sharpen && sharpen_step(conversion) != t_step_status::ok))
        return make_failure(failure_reason::too_large);
    // Comes last so that it overrides the 24 of the steps: a 24-bit picture that is shrunk and
    // sharpened still ends at 8 when gray is planned.
    if (plan.gray)
        conversion.file.output_depth = 8;
    return {};
}

t_failure save_output(const t_conversion& conversion, const std::string& input_path, platform::File& output)
{
    // Valid only after process_image has run on the same conversion. The JPEG, WebP, AVIF and JPEG
    // XL branches do not use it.
    const std::uint8_t depth = conversion.file.output_depth;
    if (!conversion.plan.output)
        return make_failure(failure_reason::no_conversion_chosen);
    switch (*conversion.plan.output) {
    case t_output_format::bmp: return saved_or_failure(bmp_save(conversion.image, depth, output), output);
    case t_output_format::png:
        return saved_or_failure(
            png_save(png_options(conversion.settings, depth), conversion.image, conversion.comment, output), output);
    case t_output_format::jpeg:
        return saved_or_failure(
            jpeg_save(jpeg_options(conversion.settings), conversion.image, conversion.comment, output), output);
    case t_output_format::jpeg_transform: return save_jpeg_transform(conversion, input_path, output);
    case t_output_format::webp: return save_webp(conversion, output);
    case t_output_format::avif: return save_avif(conversion, output);
    case t_output_format::jxl: return save_jxl(conversion, output);
    case t_output_format::jxl_from_jpeg: return save_jxl_from_jpeg(conversion, input_path, output);
    }
    // Every named format returns from the switch, so this is reached only by a value outside the
    // listed ones. A new format needs its own case, or its files end with this failure.
    return make_failure(failure_reason::no_conversion_chosen);
}

}  // namespace kelvane
