/*
 * Translates the settings' codes into the functions a conversion calls. build_step_table
 * overwrites the session's table in place: naming first, then the output format through
 * choose_output, the same-name rule and the image steps. An on/off flag sets its step either way,
 * whereas an unknown code changes nothing, so on a fresh table its function stays null.
 * conversion_entries_chosen looks for such gaps.
 */
#include "run/step_table.h"

#include "records/codes.h"
#include "run/image_steps.h"
#include "run/naming.h"
#include "run/run.h"
#include "run/session.h"

namespace kelvane {

namespace {

void choose_output(t_save_func& steps, int output_format)
{
    switch (output_format) {
    case codes::output_bmp:
        steps.extension = ".bmp";
        steps.save = save_bmp;
        break;
    case codes::output_png:
        steps.extension = ".png";
        steps.save = save_png;
        break;
    case codes::output_jpeg:
        steps.extension = ".jpg";
        steps.save = save_jpeg;
        break;
    case codes::output_jpeg_transform:
        steps.extension = ".jpg";
        steps.save = save_jpeg_transform;
        // This format has its own file conversion and no image steps; it returns early because the
        // lines after the switch would put the loading conversion back.
        steps.convert_file = convert_by_transform;
        steps.process = process_nothing;
        return;
    default: return;
    }
    steps.convert_file = convert_by_loading;
    steps.process = process_image_steps;
}

}  // namespace

bool conversion_entries_chosen(const t_save_func& steps)
{
    // make_name and the single image steps are not looked at, so true says nothing about them.
    return steps.same_name && steps.convert_file && steps.process && steps.save;
}

void build_step_table(t_session& session)
{
    const auto& settings = session.settings;
    auto& steps = session.steps;

    if (settings.naming_mode == 0)
        steps.make_name = name_from_input;
    else if (settings.naming_mode == 1)
        steps.make_name = name_from_number;

    choose_output(steps, settings.output_format);

    // The rule and the placement are set as a pair: one decides the output path, the other how the
    // finished output takes its name there.
    switch (settings.same_name_mode) {
    case 0:
        steps.same_name = same_name_dont_save;
        steps.placement = t_placement::only_new;
        break;
    case 1:
        steps.same_name = same_name_overwrite;
        steps.placement = t_placement::replace;
        break;
    case 2:
        steps.same_name = same_name_another;
        steps.placement = t_placement::next_free_name;
        break;
    default: break;
    }

    if (settings.rotate_on) {
        steps.rotate_step = rotate_step_on;
        switch (settings.rotation) {
        case codes::rotate_left90: steps.rotate_pixels = rotate_pixels_left90; break;
        case codes::rotate_180: steps.rotate_pixels = rotate_pixels_180; break;
        case codes::rotate_right90: steps.rotate_pixels = rotate_pixels_right90; break;
        default: break;
        }
    } else {
        steps.rotate_step = step_off;
    }

    if (!settings.shrink_on)
        steps.shrink_step = step_off;
    else
        steps.shrink_step = settings.shrink_by_height ? shrink_step_by_height : shrink_step_by_width;

    steps.sharpen_step = settings.sharpen_on ? sharpen_step_on : step_off;

    // Each gray flag counts only for its own format: png_gray with JPEG output leaves gray off,
    // and so does the transform format whatever the flags say.
    bool gray = (settings.output_format == codes::output_png && settings.png_gray) ||
                (settings.output_format == codes::output_jpeg && settings.jpeg_gray);
    steps.gray_step = gray ? gray_step_to_8 : gray_step_off;
}

}  // namespace kelvane
