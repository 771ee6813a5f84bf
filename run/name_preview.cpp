#include "run/name_preview.h"

#include "records/codes.h"
#include "run/folder_list.h"
#include "run/naming.h"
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
std::string free_preview_name(const t_save_image& settings, std::string base_name, const std::string& extension,
                              const std::unordered_set<std::string>& given)
{
    auto collides = [&](const std::string& name) {
        return path_exists(settings.output_folder + "/" + name) || given.contains(name);
    };
    for (int signs = 0;; ++signs) {
        std::string name = base_name + extension;
        if (!collides(name))
            return name;
        if (signs == 99)
            return {};
        base_name += "+";
    }
}

}  // namespace

void preview_names(t_session& session)
{
    auto& settings = session.settings;
    auto& ui = session.ui;
    if (!check_run_folders(session))
        return;
    settings.next_item = 0;
    settings.done_count = 0;
    settings.other_shard_rows = 0;
    std::string extension = settings.output_format == codes::output_bmp   ? ".bmp"
                            : settings.output_format == codes::output_png ? ".png"
                                                                          : ".jpg";
    std::unordered_set<std::string> given;
    try {
        given.reserve(static_cast<std::size_t>(settings.ticked_count));
    } catch (const std::bad_alloc&) {
        ui.message_box("メモリ不足です。", "Error", message_icon::warning);
        return;
    }
    ui.name_check_clear();
    ui.naming_read(settings);
    t_row_name make_name = settings.naming_mode != 0 ? name_from_number : name_from_input;
    if (settings.shard_count > 1)
        settings.ticked_count = count_shard_rows(session, make_name);
    for (std::int32_t i = 0; settings.done_count < settings.ticked_count; ++i) {
        std::string item, base_name;
        if (next_shard_item(session, make_name, item, base_name) != ticked_item::found)
            break;
        std::string output_name;
        if (settings.same_name_mode == 0)
            output_name =
                path_exists(settings.output_folder + "/" + base_name + extension) ? "" : base_name + extension;
        else if (settings.same_name_mode == 1)
            output_name = base_name + extension;
        else
            output_name = free_preview_name(settings, base_name, extension, given);
        if (!ui.name_check_insert(i, item))
            break;
        given.insert(output_name);
        if (!output_name.empty() && !ui.name_check_set_output(i, output_name))
            break;
        ++settings.done_count;
    }
}

}  // namespace kelvane
