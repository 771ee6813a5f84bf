#include "run/name_preview.h"

#include "run/naming.h"
#include "run/plan.h"
#include "run/pattern_name.h"
#include "platform/paths.h"
#include "run/run.h"
#include "run/session.h"
#include "run/shard.h"

#include <new>
#include <unordered_set>

namespace kelvane {

namespace {

// Like the run's another-name rule, but the names given to earlier rows
// count as taken, since nothing is written. Empty: not saved. A set, so that
// a row costs the same however many rows came before it.
std::string free_preview_name(const t_settings& settings, std::string base_name, const std::string& extension,
                              const std::unordered_set<std::string>& given)
{
    auto collides = [&](const std::string& name) {
        return path_exists(settings.output_folder + "/" + name) || given.contains(name);
    };
    for (int signs = 0;; ++signs) {
        std::string name = base_name + extension;
        if (!collides(name))
            return name;
        if (signs == most_plus_signs)
            return {};
        base_name += "+";
    }
}

// The names for the files of the settings' input folder into its output
// folder.
t_name_preview preview_checked_names(t_session& session, const std::vector<std::string>& files)
{
    auto& settings = session.settings;
    auto& run = session.run;
    t_name_preview preview;
    run.ticked_count = static_cast<std::int32_t>(files.size());
    run.next_item = 0;
    run.done_count = 0;
    run.extra_frames = 0;
    run.other_shard_rows = 0;
    // A format number the run does not know converts nothing; its names are
    // shown as JPEG names, as they always were.
    const char* format_extension = output_extension(settings.output_format);
    const std::string extension = format_extension ? format_extension : ".jpg";
    std::unordered_set<std::string> given;
    try {
        given.reserve(static_cast<std::size_t>(run.ticked_count));
        preview.rows.reserve(files.size());
    } catch (const std::bad_alloc&) {
        preview.refusal = t_refusal::no_memory;
        return preview;
    }
    if (settings.naming_mode == t_naming::pattern)
        // Its {w} and {h} are the sizes the run's plan gives.
        apply_size_limit(settings);
    // The frames of a file go by the plan's output format.
    if (settings.naming_mode == t_naming::pattern || settings.all_frames)
        choose_plan(session);
    // Any number but "from the input" and the pattern names by number here.
    const t_naming naming = settings.naming_mode == t_naming::from_input || settings.naming_mode == t_naming::pattern
                                ? settings.naming_mode
                                : t_naming::numbered;
    if (pattern_refused(session, preview.pattern)) {
        preview.refusal = t_refusal::name_pattern;
        return preview;
    }
    if (run.shard.count > 1)
        run.ticked_count = count_shard_rows(session, files, naming);
    // One output's row, its base name by the naming rule.
    auto add_row = [&](const std::string& item, const std::string& base_name) {
        std::string output_name;
        if (settings.same_name_mode == t_same_name::dont_save)
            output_name =
                path_exists(settings.output_folder + "/" + base_name + extension) ? "" : base_name + extension;
        else if (settings.same_name_mode == t_same_name::overwrite)
            output_name = base_name + extension;
        else if (settings.same_name_mode == t_same_name::only_newer)
            // An earlier row's output would be newer than this input.
            output_name = !given.contains(base_name + extension) &&
                                  output_older_than_input(settings.input_folder + "/" + item,
                                                          settings.output_folder + "/" + base_name + extension)
                              ? base_name + extension
                              : "";
        else
            output_name = free_preview_name(settings, base_name, extension, given);
        given.insert(output_name);
        preview.rows.emplace_back(item, std::move(output_name));
    };
    while (run.done_count < run.ticked_count) {
        std::string item, base_name;
        if (next_shard_item(session, files, naming, item, base_name) != ticked_item::found)
            break;
        // A row of several frames: a row for each, as the run names them.
        const std::uint32_t count = settings.all_frames ? frame_count(settings, session.plugins, session.plan,
                                                                      settings.input_folder + "/" + item)
                                                        : 1;
        if (count == 1)
            add_row(item, base_name);
        for (std::uint32_t frame = 0; count > 1 && frame < count; ++frame)
            add_row(item, base_name + frame_suffix(frame, count));
        ++run.done_count;
    }
    preview.named_files = run.done_count;
    return preview;
}

}  // namespace

t_name_preview preview_names(t_session& session, const t_run_request& request)
{
    t_run_answer checked;
    t_name_preview preview;
    if (check_run_folders(session, request, checked) == t_refusal::none)
        preview = preview_checked_names(session, request.files);
    else
        preview.refusal = checked.refusal;
    preview.input_folder = std::move(checked.input_folder);
    preview.output_folder = std::move(checked.output_folder);
    return preview;
}

}  // namespace kelvane
