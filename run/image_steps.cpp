#include "run/image_steps.h"

#include "formats/bmp.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"
#include "run/conversion.h"

namespace kelvane {

namespace {

t_failure saved_or_failure(bool saved, const platform::File& output)
{
    if (saved)
        return {};
    return output.error() != 0 ? write_failure(output.error()) : make_failure(failure_reason::too_large);
}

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
    return rotate_image(conversion.image, rotate_pixels(*conversion.plan.rotation)) ? t_step_status::ok
                                                                                    : t_step_status::no_memory;
}

// The comparison uses the image as the rotation left it.
t_step_status shrink_step(const t_conversion& conversion)
{
    if (!shrink_target(conversion.image.width, conversion.image.height, conversion.settings))
        return t_step_status::ok;
    if (!shrink_image(conversion.image, conversion.settings))
        return t_step_status::no_memory;
    conversion.settings.output_depth = 24;
    return t_step_status::ok;
}

t_step_status sharpen_step(const t_conversion& conversion)
{
    if (!sharpen_image(conversion.image))
        return t_step_status::no_memory;
    conversion.settings.output_depth = 24;
    return t_step_status::ok;
}

t_failure save_jpeg_transform(const t_conversion& conversion, const std::string& input_path, platform::File& output)
{
    switch (jpeg_transform(conversion.settings, input_path, output)) {
    case t_jpeg_transform_status::ok: return {};
    case t_jpeg_transform_status::unreadable: return make_failure(failure_reason::unreadable_file);
    case t_jpeg_transform_status::not_jpeg: return make_failure(failure_reason::not_jpeg);
    case t_jpeg_transform_status::damaged_header: return make_failure(failure_reason::damaged_header);
    case t_jpeg_transform_status::damaged_data: return make_failure(failure_reason::damaged_data);
    case t_jpeg_transform_status::too_large: return make_failure(failure_reason::too_large);
    case t_jpeg_transform_status::too_many_scans:
        return make_failure(failure_reason::too_many_scans, std::to_string(jpeg_scan_limit));
    case t_jpeg_transform_status::write_failed: break;
    }
    return write_failure(output.error());
}

}  // namespace

t_failure process_image(const t_conversion& conversion)
{
    const t_plan& plan = conversion.plan;
    if (plan.output == t_output_format::jpeg_transform)
        return {};
    conversion.settings.output_depth = conversion.image.bit_count;
    if ((plan.rotate && rotate_step(conversion) != t_step_status::ok) ||
        (plan.shrink && shrink_step(conversion) != t_step_status::ok) ||
        (plan.sharpen && sharpen_step(conversion) != t_step_status::ok))
        return make_failure(failure_reason::too_large);
    if (plan.gray)
        conversion.settings.output_depth = 8;
    return {};
}

t_failure save_output(const t_conversion& conversion, const std::string& input_path, platform::File& output)
{
    const std::uint8_t depth = conversion.settings.output_depth;
    if (!conversion.plan.output)
        return make_failure(failure_reason::no_conversion_chosen);
    switch (*conversion.plan.output) {
    case t_output_format::bmp: return saved_or_failure(bmp_save(conversion.image, depth, output), output);
    case t_output_format::png:
        return saved_or_failure(png_save(conversion.settings, conversion.image, conversion.comment, output), output);
    case t_output_format::jpeg:
        return saved_or_failure(jpeg_save(conversion.settings, conversion.image, conversion.comment, output), output);
    case t_output_format::jpeg_transform: return save_jpeg_transform(conversion, input_path, output);
    }
    return make_failure(failure_reason::no_conversion_chosen);
}

}  // namespace kelvane
