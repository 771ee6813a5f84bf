#include "run/image_steps.h"

#include "formats/bmp.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"
#include "run/session.h"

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

t_step_status rotate_step(t_session& session)
{
    if (!session.plan.rotation)
        return t_step_status::no_memory;
    return rotate_image(session.image, rotate_pixels(*session.plan.rotation)) ? t_step_status::ok
                                                                              : t_step_status::no_memory;
}

// The comparison uses the image as the rotation left it.
t_step_status shrink_step(t_session& session, t_shrink_by by)
{
    const std::int32_t side = by == t_shrink_by::height ? session.image.height : session.image.width;
    if (session.settings.shrink_size >= side)
        return t_step_status::ok;
    if (!shrink_image(session.image, session.settings))
        return t_step_status::no_memory;
    session.settings.output_depth = 24;
    return t_step_status::ok;
}

t_step_status sharpen_step(t_session& session)
{
    if (!sharpen_image(session.image))
        return t_step_status::no_memory;
    session.settings.output_depth = 24;
    return t_step_status::ok;
}

t_failure save_jpeg_transform(t_session& session, const std::string& input_path, platform::File& output,
                              bool message_flag)
{
    switch (jpeg_transform(session.settings, input_path, output)) {
    case t_jpeg_transform_status::ok: return {};
    case t_jpeg_transform_status::unreadable: return make_failure(failure_reason::unreadable_file);
    case t_jpeg_transform_status::not_jpeg:
        if (message_flag)
            session.ui.message_box("入力ファイルがJPEGではありません。", "Error", message_icon::warning);
        return make_failure(failure_reason::not_jpeg);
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

t_failure process_image(t_session& session)
{
    const t_plan& plan = session.plan;
    if (plan.output == t_output_format::jpeg_transform)
        return {};
    session.settings.output_depth = session.image.bit_count;
    if ((plan.rotate && rotate_step(session) != t_step_status::ok) ||
        (plan.shrink && shrink_step(session, *plan.shrink) != t_step_status::ok) ||
        (plan.sharpen && sharpen_step(session) != t_step_status::ok))
        return make_failure(failure_reason::too_large);
    if (plan.gray)
        session.settings.output_depth = 8;
    return {};
}

t_failure save_output(t_session& session, const std::string& input_path, platform::File& output, bool message_flag)
{
    const std::uint8_t depth = session.settings.output_depth;
    if (!session.plan.output)
        return make_failure(failure_reason::no_conversion_chosen);
    switch (*session.plan.output) {
    case t_output_format::bmp: return saved_or_failure(bmp_save(session.image, depth, output), output);
    case t_output_format::png:
        return saved_or_failure(png_save(session.settings, session.image, session.comment, output), output);
    case t_output_format::jpeg:
        return saved_or_failure(jpeg_save(session.settings, session.image, session.comment, output), output);
    case t_output_format::jpeg_transform: return save_jpeg_transform(session, input_path, output, message_flag);
    }
    return make_failure(failure_reason::no_conversion_chosen);
}

}  // namespace kelvane
