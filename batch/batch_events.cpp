/*
 * Draws the progress line of a run on standard error and passes the stop keys on to the run.
 * run_started sets the total that lets the line be drawn, progress reports one file to the meter
 * and draws again, and run_ended wipes the line and sets the total back to 0, after which nothing
 * is drawn. print_refusal stands apart and needs no run.
 */
#include "batch/batch_events.h"

#include "batch/messages.h"
#include "platform/terminal.h"

#include <cstdio>

namespace kelvane {

void t_batch_events::run_started(std::int32_t total)
{
    total_ = total;
    progress_.start(total, t_progress_meter::t_clock::now());
    draw_progress();
}

// The counts passed in are not used: the meter is told of one finished file per call, so the
// caller must call this exactly once a file.
void t_batch_events::progress(std::int32_t, std::int32_t)
{
    progress_.file_done(t_progress_meter::t_clock::now());
    draw_progress();
}

bool t_batch_events::stop_requested() { return platform::interrupt_requested(); }

bool t_batch_events::stop_files_in_flight_requested() { return platform::interrupt_repeated(); }

void t_batch_events::run_ended()
{
    // The same condition as in draw_progress: where no line was drawn, standard error gets no
    // control codes.
    if (show_progress && total_ > 0)
        std::fputs("\r\033[K", stderr);
    total_ = 0;
}

void t_batch_events::draw_progress() const
{
    if (!show_progress || total_ <= 0)
        return;
    // The line shortens as the time left does: clear what is left of the last.
    std::fprintf(stderr, "\r%s\033[K", progress_.line(t_progress_meter::t_clock::now()).c_str());
    std::fflush(stderr);
}

void print_refusal(const t_run_request& request, t_refusal refusal, const t_pattern_check& pattern,
                   const std::string& name_pattern)
{
    std::string text;
    switch (refusal) {
    // Leaves before the print that the other cases share, as there is no reason to show.
    case t_refusal::none: return;
    case t_refusal::input_folder_unset: text = translate("no input folder given"); break;
    case t_refusal::input_folder_missing:
        text = fill(translate("{1}: the input folder is not a folder"), {request.input_folder});
        break;
    case t_refusal::output_folder_unset: text = translate("no output folder given"); break;
    case t_refusal::output_folder_missing:
        text = fill(translate("{1}: the output folder is not a folder"), {request.output_folder});
        break;
    case t_refusal::no_files: text = fill(translate("{1}: no files to convert"), {request.input_folder}); break;
    case t_refusal::name_pattern:
        text = fill(translate("invalid name pattern '{1}': {2}"), {name_pattern, pattern_problem_text(pattern, true)});
        break;
    case t_refusal::no_memory: text = translate("out of memory"); break;
    }
    std::fprintf(stderr, "kelvane-batch: %s\n", text.c_str());
}

}  // namespace kelvane
