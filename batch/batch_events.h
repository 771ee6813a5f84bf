// What kelvane-batch shows of a run while it converts: the progress line on
// a terminal. Ctrl-C (or SIGTERM) is the stop key.
#pragma once

#include "batch/progress_meter.h"
#include "run/run_events.h"
#include "run/run_request.h"

#include <string>

namespace kelvane {

class t_batch_events : public t_run_events {
public:
    bool show_progress = false;

    void run_started(std::int32_t total) override;
    void progress(std::int32_t done, std::int32_t total) override;
    bool stop_requested() override;
    // A second Ctrl-C, SIGTERM or SIGHUP.
    bool stop_files_in_flight_requested() override;
    // The progress line goes once the run returned.
    void run_ended();

private:
    void draw_progress() const;

    std::int32_t total_ = 0;
    t_progress_meter progress_;
};

// Why a run or name check of a job did nothing, on standard error in the
// user's language; the folders as given to it, the name pattern of the
// settings.
void print_refusal(const t_run_request& request, t_refusal refusal, const t_pattern_check& pattern,
                   const std::string& name_pattern);

}  // namespace kelvane
