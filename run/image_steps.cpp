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

// A missing entry (a code outside its table at the first run) fails the file
// instead of being called.
bool run_step(t_image_step step, t_session& session) { return step ? step(session) : false; }

bool shrink_and_mark(t_session& session)
{
    if (!shrink_image(session.image, session.settings))
        return false;
    session.settings.output_depth = 24;
    return true;
}

}  // namespace

bool process_image_steps(t_session& session)
{
    auto& steps = session.steps;
    session.settings.output_depth = session.image.bit_count;
    if (!run_step(steps.rotate_step, session) || !run_step(steps.shrink_step, session) ||
        !run_step(steps.sharpen_step, session) || !steps.gray_step)
        return false;
    steps.gray_step(session);
    return true;
}

bool process_nothing(t_session&) { return true; }

bool rotate_step_on(t_session& session)
{
    return session.steps.rotate_pixels && rotate_image(session.image, session.steps.rotate_pixels);
}

bool step_off(t_session&) { return true; }

// The comparisons use the image as the rotation left it.
bool shrink_step_by_width(t_session& session)
{
    return session.settings.shrink_size < session.image.width ? shrink_and_mark(session) : true;
}

bool shrink_step_by_height(t_session& session)
{
    return session.settings.shrink_size < session.image.height ? shrink_and_mark(session) : true;
}

bool sharpen_step_on(t_session& session)
{
    if (!sharpen_image(session.image))
        return false;
    session.settings.output_depth = 24;
    return true;
}

void gray_step_to_8(t_session& session) { session.settings.output_depth = 8; }

void gray_step_off(t_session&) {}

bool save_bmp(t_session& session, const std::string&, platform::File& output, bool)
{
    return bmp_save(session.image, session.settings.output_depth, output);
}

bool save_png(t_session& session, const std::string&, platform::File& output, bool)
{
    return png_save(session.settings, session.image, session.comment, output);
}

bool save_jpeg(t_session& session, const std::string&, platform::File& output, bool)
{
    return jpeg_save(session.settings, session.image, session.comment, output);
}

bool save_jpeg_transform(t_session& session, const std::string& input_path, platform::File& output,
                         bool message_flag)
{
    auto status = jpeg_transform(session.settings, input_path, output);
    if (status == t_jpeg_transform_status::not_jpeg && message_flag)
        session.ui.message_box("入力ファイルがJPEGではありません。", "Error", message_icon::warning);
    return status == t_jpeg_transform_status::ok;
}

}  // namespace kelvane
