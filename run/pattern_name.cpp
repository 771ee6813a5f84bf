/*
 * Names a row by the settings' pattern, opening the picture only when a field needs it.
 * name_from_pattern parses the pattern again for each row, and read_picture_values works out the
 * output's size from session.plan without converting anything, so the plan must be chosen first.
 * pattern_refused runs the same parse ahead of the rows, to report why a pattern cannot be used.
 */
#include "run/pattern_name.h"

#include "imaging/shrink.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "run/conversion.h"
#include "run/image_steps.h"
#include "run/name_pattern.h"
#include "run/naming.h"
#include "run/run.h"
#include "run/session.h"

namespace kelvane {

namespace {

t_date_time modified_date(const std::string& path)
{
    const std::optional<std::int64_t> nanoseconds = platform::modified_time(path);
    // Nanoseconds to whole seconds. With no time to be had, 0 gives the start of 1970 in UTC,
    // shown in local time.
    const std::time_t seconds = nanoseconds ? static_cast<std::time_t>(*nanoseconds / 1000000000) : 0;
    const platform::t_local_time local = platform::local_time(seconds);
    return {local.year, local.month, local.day, local.hour, local.minute, local.second};
}

bool quarter_turn(const t_plan& plan)
{
    // A half turn leaves width and height where they are; the other rotations swap them.
    return plan.rotate && plan.rotation && *plan.rotation != t_rotation::half_turn;
}

// The picture's date and the size the conversion gives it.
void read_picture_values(t_session& session, const std::string& path, const t_name_pattern& pattern,
                         t_name_values& values)
{
    const t_settings& settings = session.settings;
    t_image image;
    t_file_state file;
    const std::string no_comment;
    const t_conversion conversion{
        settings, session.plugins, image, session.plan, no_comment, file, settings.input_format,
    };
    // A picture that fails to load still gets a name: its date is the modification time, and {w}
    // and {h} give "0".
    const bool loaded = !load_image_file(conversion, path).failed();
    const std::optional<t_date_time> taken = loaded ? exif_date_taken(image.extras.exif) : std::nullopt;
    values.taken = taken ? *taken : modified_date(path);
    if (loaded && (pattern.uses(t_pattern_field::width) || pattern.uses(t_pattern_field::height))) {
        values.width = image.width;
        values.height = image.height;
        // Swapped before the shrink because process_image turns first: 4000x3000 turned a quarter
        // is fitted as 3000x4000.
        if (quarter_turn(session.plan))
            std::swap(values.width, values.height);
        // The lossless rotation writes from the input file itself, so the turn counts but the
        // shrink does not.
        const bool pixels = session.plan.output && *session.plan.output != t_output_format::jpeg_transform;
        if (pixels && session.plan.shrink)
            if (const std::optional<t_shrink_size> shrunk =
                    shrink_target(values.width, values.height, shrink_options(settings))) {
                values.width = shrunk->width;
                values.height = shrunk->height;
            }
    }
    release_image(image);
}

}  // namespace

std::string name_from_pattern(t_session& session, const std::string& item_text)
{
    t_name_pattern pattern;
    if (parse_name_pattern(session.settings.name_pattern, pattern).problem != t_pattern_problem::none)
        return {};
    t_name_values values;
    values.name = strip_extension(item_text);
    values.number = running_number(session);
    // {name} and {n} alone cost no image load.
    if (pattern.uses(t_pattern_field::date) || pattern.uses(t_pattern_field::width) ||
        pattern.uses(t_pattern_field::height))
        read_picture_values(session, session.settings.input_folder + "/" + item_text, pattern, values);
    return expand_name_pattern(pattern, values);
}

bool pattern_refused(const t_session& session, t_pattern_check& check)
{
    if (session.settings.naming_mode != t_naming::pattern)
        return false;
    t_name_pattern pattern;
    check = parse_name_pattern(session.settings.name_pattern, pattern);
    return check.problem != t_pattern_problem::none;
}

}  // namespace kelvane
