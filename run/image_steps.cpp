/*
 * Supplies the functions that a step table points to: one chain that processes the session's
 * image, and savers that write the result. The chain runs rotation, shrinking, sharpening and gray
 * in that order, stopping at the first failure. The steps share settings.output_depth, which
 * starts as the image's bit count, becomes 24 after a shrink or sharpen and may end as 8. The JPEG
 * transform saver differs from the others in working from the input path instead of the session's
 * image.
 */
#include "run/image_steps.h"

#include "formats/bmp.h"
#include "run/session.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"

namespace kelvane {

namespace {

// The depth changes only after the shrink has succeeded, so a failed one leaves it as it was.
t_step_status shrink_and_mark(t_session& session)
{
    if (!shrink_image(session.image, session.settings))
        return t_step_status::no_memory;
    session.settings.output_depth = 24;
    return t_step_status::ok;
}

// An error code of 0 after an unsuccessful save means that no write failed, so the failure becomes
// too_large.
t_failure saved_or_failure(bool saved, const platform::File& output)
{
    if (saved)
        return {};
    return output.error() != 0 ? write_failure(output.error()) : make_failure(failure_reason::too_large);
}

}  // namespace

t_failure process_image_steps(t_session& session)
{
    auto& steps = session.steps;
    session.settings.output_depth = session.image.bit_count;
    // Tested before the loop, so a missing gray entry fails the file before any step has changed
    // the image.
    if (!steps.gray_step)
        return make_failure(failure_reason::no_conversion_chosen);
    for (t_image_step step : {steps.rotate_step, steps.shrink_step, steps.sharpen_step}) {
        // A missing entry (a code outside its table at the first run) fails
        // the file instead of being called.
        if (!step)
            return make_failure(failure_reason::no_conversion_chosen);
        if (step(session) != t_step_status::ok)
            return make_failure(failure_reason::too_large);
    }
    // Gray has to come last: shrinking and sharpening set the depth to 24 and would replace its 8.
    steps.gray_step(session);
    return {};
}

// Reports success and leaves both the image and output_depth untouched.
t_failure process_nothing(t_session&) { return {}; }

t_step_status rotate_step_on(t_session& session)
{
    if (!session.steps.rotate_pixels)
        return t_step_status::no_memory;
    return rotate_image(session.image, session.steps.rotate_pixels) ? t_step_status::ok : t_step_status::no_memory;
}

t_step_status step_off(t_session&) { return t_step_status::ok; }

// The comparisons use the image as the rotation left it.
t_step_status shrink_step_by_width(t_session& session)
{
    // A 4000 by 3000 image given a quarter turn is 3000 wide here, so a shrink size of 3500 leaves
    // it alone.
    return session.settings.shrink_size < session.image.width ? shrink_and_mark(session) : t_step_status::ok;
}

// The comparison is strict: an image exactly shrink_size high, or lower, passes unchanged.
t_step_status shrink_step_by_height(t_session& session)
{
    return session.settings.shrink_size < session.image.height ? shrink_and_mark(session) : t_step_status::ok;
}

t_step_status sharpen_step_on(t_session& session)
{
    if (!sharpen_image(session.image))
        return t_step_status::no_memory;
    session.settings.output_depth = 24;
    return t_step_status::ok;
}

void gray_step_to_8(t_session& session) { session.settings.output_depth = 8; }

void gray_step_off(t_session&) {}

// The savers share one signature so that a table entry can hold any of them; the input path and
// the flag go unused here.
t_failure save_bmp(t_session& session, const std::string&, platform::File& output, bool)
{
    return saved_or_failure(bmp_save(session.image, session.settings.output_depth, output), output);
}

t_failure save_png(t_session& session, const std::string&, platform::File& output, bool)
{
    return saved_or_failure(png_save(session.settings, session.image, session.comment, output), output);
}

t_failure save_jpeg(t_session& session, const std::string&, platform::File& output, bool)
{
    return saved_or_failure(jpeg_save(session.settings, session.image, session.comment, output), output);
}

t_failure save_jpeg_transform(t_session& session, const std::string& input_path, platform::File& output,
                              bool message_flag)
{
    // Every status except write_failed returns inside the switch; that one breaks out to the last
    // line, where the output's error code gives the reason.
    switch (jpeg_transform(session.settings, input_path, output)) {
    case t_jpeg_transform_status::ok: return {};
    case t_jpeg_transform_status::unreadable: return make_failure(failure_reason::unreadable_file);
    case t_jpeg_transform_status::not_jpeg:
        // The flag decides only whether a message box appears; the failure is returned either way.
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

}  // namespace kelvane
