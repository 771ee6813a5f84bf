/*
 * Converts a single file outside the list, with the same plan, same-name rule and events as a run
 * of one row. The folder check can end it before anything is reported. After that, refusal,
 * failure and success leave the same way: one record, a file_done, a progress step and
 * end_conversion.
 */
#include "run/drop_conversion.h"

#include "platform/paths.h"
#include "run/naming.h"
#include "run/plan.h"
#include "run/run.h"
#include "run/session.h"

namespace kelvane {

t_run_answer convert_dropped_file(t_session& session, const std::string& output_folder_text, const std::string& dropped,
                                  t_run_events& events)
{
    auto& settings = session.settings;
    auto& run = session.run;
    // A longer path is cut to path_text_limit bytes, and the cut text is what gets converted,
    // named and recorded.
    const std::string path = dropped.substr(0, path_text_limit);

    t_run_answer answer;
    if (check_output_folder(session, output_folder_text, answer) != t_refusal::none)
        return answer;
    begin_conversion(session);
    events.run_started(1);

    // The naming mode and the numbered-name fields play no part here.
    std::string base_name = strip_extension(last_component(path));
    auto& plan = session.plan;
    std::string output_path = answer.output_folder + "/" + base_name + plan.extension;
    t_run_result& result = answer.result;
    result.input_files = result.done_files = 1;
    t_file_record record{last_component(path), {}, {}, 0};
    // Tested before *plan.same_name is read. A refusal from either check skips file_started, so
    // the events then hear file_done without a start.
    if (!conversion_entries_chosen(plan))
        record.failure = make_failure(failure_reason::no_conversion_chosen);
    else
        record.failure = apply_same_name(session, *plan.same_name, path, output_path, base_name);
    if (!record.failure.failed()) {
        events.file_started(0, record.input, last_component(output_path), 0);
        // Every format the program reads is accepted for a dropped file.
        record.failure = convert_file(
            {settings, session.plugins, session.image, plan, session.comment, session.file, t_input_format::all}, path,
            output_path);
    }
    if (record.failure.failed())
        ++run.failure_count;
    else
        record.output = last_component(output_path);
    // With failure_count at 0 beforehand, this gives 1 after a success and 0 after a failure,
    // while done_files stays 1.
    result.output_files = 1 - run.failure_count;
    result.files.push_back(std::move(record));
    events.file_done(result.files.back());
    events.progress(1, 1);
    end_conversion(session);
    return answer;
}

}  // namespace kelvane
