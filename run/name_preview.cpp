#include "run/name_preview.h"

#include "run/folder_list.h"
#include "run/control_rules.h"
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

}  // namespace

void preview_names(t_session& session)
{
    auto& settings = session.settings;
    auto& run = session.run;
    auto& ui = session.ui;
    if (!check_run_folders(session))
        return;
    run.next_item = 0;
    run.done_count = 0;
    run.other_shard_rows = 0;
    std::string extension = settings.output_format == t_output_format::bmp   ? ".bmp"
                            : settings.output_format == t_output_format::png ? ".png"
                                                                             : ".jpg";
    std::unordered_set<std::string> given;
    try {
        given.reserve(static_cast<std::size_t>(run.ticked_count));
    } catch (const std::bad_alloc&) {
        ui.message_box("メモリ不足です。", "Error", message_icon::warning);
        return;
    }
    ui.name_check_clear();
    ui.naming_read(settings);
    if (settings.naming_mode == t_naming::pattern) {
        // Its {w} and {h} are the sizes the run's plan gives.
        apply_size_rule(session);
        choose_plan(session);
    }
    // Any number but "from the input" and the pattern names by number here.
    const t_naming naming = settings.naming_mode == t_naming::from_input || settings.naming_mode == t_naming::pattern
                                ? settings.naming_mode
                                : t_naming::numbered;
    if (pattern_refused(session))
        return;
    if (run.shard.count > 1)
        run.ticked_count = count_shard_rows(session, naming);
    for (std::int32_t i = 0; run.done_count < run.ticked_count; ++i) {
        std::string item, base_name;
        if (next_shard_item(session, naming, item, base_name) != ticked_item::found)
            break;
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
        if (!ui.name_check_insert(i, item))
            break;
        given.insert(output_name);
        if (!output_name.empty() && !ui.name_check_set_output(i, output_name))
            break;
        ++run.done_count;
    }
}

}  // namespace kelvane
