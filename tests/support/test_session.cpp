/*
 * Prepares program records without a user at the controls: the constructor fills them with default
 * settings, and the planner then points them at a folder pair and chooses how outputs are named.
 */
#include "tests/support/test_session.h"

#include "run/settings_file.h"

namespace kelvane {

// The defaults of a first start, as read from a missing settings file.
TestSession::TestSession() { load_settings("/nonexistent/kelvane.ini", settings, window); }

std::vector<std::string> plan_run_by_input_names(TestSession& t, const std::string& folder, std::int32_t threads,
                                                 const std::string& extension)
{
    t.settings.input_folder = folder + "/in";
    t.settings.output_folder = folder + "/out";
    t.settings.threads = threads;
    // The listing goes first, because window_request takes its files from what is listed.
    window_list_folder(t.front, t.settings.input_folder);
    std::vector<std::string> files = window_request(t.ui).files;
    t.run.ticked_count = static_cast<std::int32_t>(files.size());
    t.plan.naming = t_naming::from_input;
    t.plan.output = t_output_format::bmp;
    t.plan.extension = extension;
    t.plan.same_name = t_same_name::overwrite;
    return files;
}

}  // namespace kelvane
