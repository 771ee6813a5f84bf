// The threads that convert the files of a run. Each worker has its own
// settings copy, image record and file state; the plan and the comment are
// shared and only read. A worker holds a t_conversion and nothing else of the session, so it
// has no way to the window.
#pragma once

#include "records/failure.h"
#include "records/image_budget.h"
#include "run/run.h"
#include "run/session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvane {

struct t_file_job {
    std::int32_t index = 0;  // among the ticked files, in list order
    std::string input_path;
    std::string output_path;
    std::uint32_t frame = 0;  // the page or frame converted, 0 the first
};

struct t_file_done {
    std::int32_t index = 0;
    t_failure failure;
    // The job's output path, or the next free "+" name when another program
    // took that name while the file was converted.
    std::string output_path;
    std::chrono::steady_clock::duration time_taken{};
    // Free bytes of the output's disk just after a disk-full failure.
    std::uint64_t room_after = 0;
};

class t_worker_pool {
public:
    t_worker_pool(int workers, const t_session& run, t_convert_file convert, t_image_budget& budget);
    // Lets the jobs given finish, then joins the workers.
    ~t_worker_pool();
    t_worker_pool(const t_worker_pool&) = delete;
    t_worker_pool& operator=(const t_worker_pool&) = delete;

    void submit(t_file_job job);
    // Asks the files in flight to end at their next row or scan; they end
    // as stopped (see records/file_stop.h).
    void stop() { stopping_ = true; }
    // A finished file, waiting at most the given time for one.
    std::optional<t_file_done> take_done(std::chrono::milliseconds wait);

private:
    struct t_worker;
    void work(t_worker& worker);

    t_convert_file convert_;
    t_image_budget& budget_;
    std::mutex mutex_;
    std::condition_variable job_given_;
    std::condition_variable file_done_;
    std::deque<t_file_job> jobs_;
    std::atomic<bool> stopping_{false};
    std::deque<t_file_done> done_;
    bool closing_ = false;
    std::vector<std::unique_ptr<t_worker>> workers_;
};

}  // namespace kelvane
