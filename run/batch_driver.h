// The loop of a run over the request's files, converting up to Threads files
// at once. The driving thread (the one that started the run, the window's
// own in the window program) gives out the names in request order and makes
// every call on the run's events: a file started, done and progress per
// finished file, the stop question after each, and again while it waits for
// the workers.
#pragma once

#include "run/run.h"
#include "run/run_result.h"
#include "run/session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// Workers for a run of ticked_count files: Threads when positive, else one
// per processor; never more than the files.
int run_worker_count(std::int32_t threads, std::int32_t ticked_count);
// The bytes that the images in flight may use: a quarter of physical memory,
// at most half of the limit set on the process's memory.
std::uint64_t run_image_budget_bytes();

// Converts the files from the run state's next_item on, each by convert;
// the counts, done_count, failure_count and the records in request order
// are those of one file after another.
t_run_result drive_batch(t_session& session, const std::vector<std::string>& files, t_run_events& events,
                         t_convert_file convert);

}  // namespace kelvane
