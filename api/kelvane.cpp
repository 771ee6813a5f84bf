/*
 * Runs a conversion for another program without a window. The request is copied into the settings,
 * plug-in folders and session that start_batch works on, all of them locals of one call, and the
 * answer goes back to the caller.
 */
#include "api/kelvane.h"

#include "formats/spi.h"
#include "platform/paths.h"
#include "run/folder_list.h"
#include "run/run.h"
#include "run/session.h"
#include "run/settings_file.h"

namespace kelvane {

t_settings default_settings()
{
    t_settings settings;
    t_window_settings window;
    // A path no file can have: every key takes its default.
    load_settings("", settings, window);
    return settings;
}

t_failure read_settings_file(const std::string& path, t_settings& settings)
{
    t_window_settings window;
    return load_settings(path, settings, window);
}

t_answer convert_files(const t_request& request, t_run_events& events)
{
    t_settings settings = request.settings;
    t_plugin_scan plugins;
    plugins.program_folder =
        request.shipped_plugin_folder.empty() ? spi_program_folder() : request.shipped_plugin_folder;
    // Cut on the copy, which leaves the caller's request as it was.
    settings.name_base = settings.name_base.substr(0, name_base_limit);
    t_image image;
    t_plan plan;
    t_run_state run;
    std::string comment = request.comment.substr(0, comment_limit);
    t_session session{settings, plugins, image, plan, comment, run};
    t_run_request run_request{request.input_folder, request.output_folder, request.files};
    // An empty list is filled from the folder's listing; if the input folder is no folder the list
    // stays empty, and start_batch decides the answer.
    if (run_request.files.empty() && path_kind(request.input_folder) == platform::path_type::folder)
        for (auto& row : list_folder(settings, plugins, request.input_folder))
            run_request.files.push_back(std::move(row.name));
    t_answer answer = start_batch(session, run_request, events);
    release_image(image);
    return answer;
}

}  // namespace kelvane
