/*
 * Turns the settings into the plan a run follows and answers questions about that plan.
 * choose_plan writes the session's plan entry by entry; the other functions read a plan, a format
 * or the settings, and apply_size_limit corrects the settings themselves. It has to run before
 * choose_plan, which copies shrink_on as it stands.
 */
#include "run/plan.h"

#include "run/session.h"

namespace kelvane {

namespace {

// Holds only while the enumerators run from 0 without gaps and last is the highest of them.
template <typename t_enum>
bool known(t_enum value, t_enum last)
{
    return static_cast<int>(value) >= 0 && static_cast<int>(value) <= static_cast<int>(last);
}

}  // namespace

const char* output_extension(t_output_format format)
{
    switch (format) {
    case t_output_format::bmp: return ".bmp";
    case t_output_format::png: return ".png";
    case t_output_format::jpeg:
    case t_output_format::jpeg_transform: return ".jpg";
    case t_output_format::webp: return ".webp";
    case t_output_format::avif: return ".avif";
    case t_output_format::jxl:
    case t_output_format::jxl_from_jpeg: return ".jxl";
    }
    return nullptr;
}

bool from_input_file(t_output_format format)
{
    return format == t_output_format::jpeg_transform || format == t_output_format::jxl_from_jpeg;
}

bool keeps_alpha(const t_settings& settings)
{
    if (settings.alpha_background)
        return false;
    switch (settings.output_format) {
    case t_output_format::png: return settings.png_alpha != 0;
    case t_output_format::webp:
    case t_output_format::avif:
    case t_output_format::jxl: return true;
    default: return false;
    }
}

bool conversion_entries_chosen(const t_plan& plan) { return plan.same_name && plan.output; }

t_placement placement_of(const t_plan& plan)
{
    // With no rule chosen the answer is only_new, the placement that never replaces a file.
    switch (plan.same_name.value_or(t_same_name::dont_save)) {
    case t_same_name::overwrite:
    case t_same_name::only_newer: return t_placement::replace;
    case t_same_name::another_name: return t_placement::next_free_name;
    case t_same_name::dont_save: break;
    }
    return t_placement::only_new;
}

bool shrinks_first(const t_plan& plan)
{
    return plan.output && !from_input_file(*plan.output) && !plan.rotate && plan.shrink;
}

void apply_size_limit(t_settings& settings)
{
    // A size of 0 or -5 ends as size 0 with shrinking off; a size in range leaves shrink_on as the
    // user set it.
    if (settings.shrink_size >= 1 && settings.shrink_size <= largest_shrink_size)
        return;
    settings.shrink_size = 0;
    settings.shrink_on = 0;
}

bool goes_row_by_row(const t_plan& plan)
{
    // An output not chosen compares unequal to jpeg, so the answer is then false.
    return plan.output == t_output_format::jpeg && !plan.rotate && !plan.shrink && !plan.sharpen;
}

void choose_plan(t_session& session)
{
    const auto& settings = session.settings;
    auto& plan = session.plan;

    if (known(settings.naming_mode, t_naming::pattern))
        plan.naming = settings.naming_mode;
    // Output and extension change together, so they always match. The range test also keeps the
    // null of output_extension from being assigned to a std::string.
    if (known(settings.output_format, t_output_format::jxl_from_jpeg)) {
        plan.output = settings.output_format;
        plan.extension = output_extension(settings.output_format);
    }
    if (known(settings.same_name_mode, t_same_name::only_newer))
        plan.same_name = settings.same_name_mode;

    // rotate is set even when the rotation's number is unknown, and rotation may still hold an
    // earlier plan's value, so it means something only together with rotate.
    plan.rotate = settings.rotate_on != 0;
    if (plan.rotate && known(settings.rotation, t_rotation::right90))
        plan.rotation = settings.rotation;

    plan.shrink = settings.shrink_on != 0;
    plan.sharpen = settings.sharpen_on != 0;
    // Each gray switch counts with its own format alone: png_gray changes nothing for JPEG output.
    plan.gray = (settings.output_format == t_output_format::png && settings.png_gray) ||
                (settings.output_format == t_output_format::jpeg && settings.jpeg_gray);
}

}  // namespace kelvane
