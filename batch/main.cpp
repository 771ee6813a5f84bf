// kelvane-batch: the conversion core on the command line, for scripts and
// for people without a desktop.
#include "batch/batch_window.h"
#include "batch/files_from.h"
#include "batch/options.h"
#include "batch/report.h"
#include "run/folder_list.h"
#include "run/name_preview.h"
#include "platform/paths.h"
#include "run/run.h"
#include "run/settings.h"
#include "formats/spi.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace kelvane {

namespace {

enum exit_status { all_converted = 0, some_failed = 1, nothing_ran = 2, interrupted = 130 };

// The folder keys of the settings file live in the window's boxes, not in
// the settings record.
bool set_folder_key(t_folder_settings& folders, const std::string& key, const std::string& value)
{
    auto is = [&](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
    std::string text = value.substr(0, path_text_limit);
    if (is("ISPath")) folders.start_input = text;
    else if (is("OSPath")) folders.start_output = text;
    else if (is("ILPath")) folders.last_input = text;
    else if (is("OLPath")) folders.last_output = text;
    // strncasecmp, not toupper: a key's bytes may be negative chars.
    else if (key.size() == 3 && key[2] >= '0' && key[2] <= '7' && strncasecmp(key.c_str(), "IH", 2) == 0)
        folders.input_history[key[2] - '0'] = text;
    else if (key.size() == 3 && key[2] >= '0' && key[2] <= '7' && strncasecmp(key.c_str(), "OH", 2) == 0)
        folders.output_history[key[2] - '0'] = text;
    else
        return false;
    return true;
}

std::vector<std::string> non_empty(const std::array<std::string, 8>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        if (!item.empty())
            result.push_back(item);
    return result;
}

std::string default_settings_path()
{
    std::string program = platform::executable_path();
    std::string folder = program.empty() ? std::string("./") : directory_part(program);
    return make_settings_path(folder + "kelvane", platform::config_home());
}

// The rows of the run: the input folder's listing, or the frozen list of
// --files-from, every row ticked. False after a message when the list file
// cannot be used.
bool fill_list(t_session& session, BatchWindow& ui, const t_batch_options& options)
{
    if (options.files_from.empty()) {
        list_folder(session, ui.input_text);
        return true;
    }
    std::string error;
    auto names = read_files_from(options.files_from, error);
    if (!names) {
        std::fprintf(stderr, "kelvane-batch: %s\n", error.c_str());
        return false;
    }
    std::vector<t_list_row> rows;
    rows.reserve(names->size());
    for (auto& name : *names)
        rows.push_back(t_list_row{std::move(name), "", "", ""});
    ui.list_clear();
    ui.list_insert_rows(0, rows);
    ui.set_all_ticked();
    return true;
}

// --shard into the run's settings; false after a message when the
// scheduler's variables give no shard.
bool choose_shard(t_save_image& settings, const t_batch_options& options)
{
    std::optional<t_shard_choice> shard = options.shard;
    if (options.shard_auto) {
        std::string error;
        shard = shard_from_environment([](const char* name) { return std::getenv(name); }, options.shards, error);
        if (!shard) {
            std::fprintf(stderr, "kelvane-batch: %s\n", error.c_str());
            return false;
        }
    }
    if (shard) {
        settings.shard_index = shard->index;
        settings.shard_count = shard->count;
    }
    return true;
}

}  // namespace

int batch_main(int argc, char** argv)
{
    // From the start, so that Ctrl-C while the folder is listed also stops cleanly.
    platform::catch_interrupt();
    std::string error;
    auto parsed = parse_batch_options(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        std::fprintf(stderr, "kelvane-batch: %s\n\n%s", error.c_str(), batch_usage);
        return nothing_ran;
    }
    const t_batch_options& options = *parsed;
    if (options.help) {
        std::fputs(batch_usage, stdout);
        return all_converted;
    }

    t_save_image settings;
    t_load_image image;
    t_save_func steps;
    t_active_window window;
    std::string comment = options.comment.value_or("").substr(0, 31999);
    std::string settings_path = options.settings_file.empty() ? default_settings_path() : options.settings_file;
    load_settings(settings_path, settings, window);
    t_folder_settings folders = load_folder_settings(settings_path);
    for (const auto& [key, value] : options.overrides) {
        if (!set_setting(settings, window, key, value) && !set_folder_key(folders, key, value)) {
            std::fprintf(stderr, "kelvane-batch: unknown setting %s\n", key.c_str());
            return nothing_ran;
        }
    }

    // The listing offers the patterns of the plug-ins found here.
    spi_scan(settings);
    BatchWindow ui(settings);
    ui.input_history = non_empty(folders.input_history);
    ui.output_history = non_empty(folders.output_history);
    ui.start_input_text = folders.start_input;
    ui.start_output_text = folders.start_output;
    ui.input_text = options.folders.size() > 0 ? options.folders[0]
                                               : start_up_folder(window.start_in_mode, folders.last_input,
                                                                 folders.start_input);
    ui.output_text = options.folders.size() > 1 ? options.folders[1]
                                                : start_up_folder(window.start_out_mode, folders.last_output,
                                                                  folders.start_output);
    ui.name_base = options.name_base.value_or("");
    t_session session{settings, image, steps, window, comment, ui};

    if (!options.save_settings_file.empty()) {
        if (save_settings(session, options.save_settings_file))
            return all_converted;
        std::fprintf(stderr, "kelvane-batch: cannot write %s\n", options.save_settings_file.c_str());
        return nothing_ran;
    }

    if (options.list) {
        if (check_folder(session, folder_box::input, "入力元").empty())
            return nothing_ran;
        list_folder(session, ui.input_text);
        for (const auto& row : ui.rows())
            std::printf("%s\t%s\t%s\t%s\n", row.name.c_str(), row.size.c_str(), row.date.c_str(),
                        row.attributes.c_str());
        return all_converted;
    }

    if (!choose_shard(settings, options) || !fill_list(session, ui, options))
        return nothing_ran;
    if (options.dry_run) {
        preview_names(session);
        for (const auto& [input_name, output_name] : ui.name_check)
            std::printf("%s\t%s\n", input_name.c_str(), output_name.c_str());
        return ui.error_shown ? nothing_ran : all_converted;
    }

    // The summary is the batch's result, whatever the window would show.
    window.no_end_message = 0;
    ui.show_progress = platform::stderr_is_terminal();
    const auto result = start_batch(session);
    release_image(image);
    if (!result)
        return nothing_ran;
    print_failures(stderr, *result);
    if (!options.report_file.empty() && !write_report(options.report_file, *result)) {
        std::fprintf(stderr, "kelvane-batch: cannot write the report %s\n", options.report_file.c_str());
        return some_failed;
    }
    if (result->stopped)
        return interrupted;
    return result->output_files == result->input_files ? all_converted : some_failed;
}

}  // namespace kelvane

int main(int argc, char** argv) { return kelvane::batch_main(argc, argv); }
