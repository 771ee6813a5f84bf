#include "run/drop_conversion.h"

#include "formats/spi.h"
#include "run/control_rules.h"
#include "platform/paths.h"
#include "platform/output_file.h"
#include "run/run.h"
#include "run/run_result.h"
#include "run/session.h"
#include "run/naming.h"
#include "run/plan.h"

namespace kelvane {

void convert_dropped_file(t_session& session, const std::string& dropped)
{
    auto& settings = session.settings;
    auto& run = session.run;
    auto& ui = session.ui;
    const std::string path = dropped.substr(0, path_text_limit);

    apply_comment_switch(session);
    const std::string output_folder = check_folder(session, folder_box::output, "出力先");
    if (output_folder.empty())
        return;
    settings.output_folder = output_folder;

    ui.set_window_enabled(false);
    begin_conversion(session, "処理中...");

    // The naming mode and the numbered-name fields play no part here.
    std::string base_name = strip_extension(last_component(path));
    auto& plan = session.plan;
    std::string output_path = output_folder + "/" + base_name + plan.extension;
    t_run_result result;
    result.input_files = result.done_files = 1;
    t_file_record record{last_component(path), {}, {}, 0};
    if (!conversion_entries_chosen(plan))
        record.failure = make_failure(failure_reason::no_conversion_chosen);
    else
        record.failure = apply_same_name(session, *plan.same_name, path, output_path, base_name);
    if (!record.failure.failed()) {
        // Every format the program reads is accepted for a dropped file.
        t_settings for_drop = settings;
        for_drop.input_format = t_input_format::all;
        record.failure = convert_file({for_drop, session.image, plan, session.comment}, path, output_path);
    }
    // The lossless rotation of a dropped file says so when it is no JPEG.
    if (record.failure.reason == failure_reason::not_jpeg)
        ui.message_box("入力ファイルがJPEGではありません。", "Error", message_icon::warning);
    if (record.failure.failed())
        ++run.failure_count;
    else
        record.output = last_component(output_path);
    result.output_files = 1 - run.failure_count;
    result.files.push_back(std::move(record));

    ui.message_box(summary_text(result), "処理終了", message_icon::information,
                   failure_lines(result, text_language::japanese));
    end_conversion(session);
    ui.set_window_enabled(true);
}

}  // namespace kelvane
