/*
 * Converts files on a fixed set of threads fed from one queue. submit appends a job, a free worker
 * takes the oldest and converts it with its own records, and take_done hands the result back to
 * the caller. One mutex guards both queues and the closing flag, and is not held while a file
 * converts. Results arrive in the order files finish, so the index ties each to its job.
 */
#include "run/worker_pool.h"

#include "platform/disk_room.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/processor_share.h"
#include "records/file_stop.h"

namespace kelvane {

struct t_worker_pool::t_worker {
    explicit t_worker(const t_session& run)
        : settings(run.settings),
          plugins(run.plugins), conversion{settings, plugins, image, run.plan, run.comment, file, settings.input_format}
    {}

    // The worker's own copies: nothing the driving thread does to the
    // session's settings or scan meanwhile reaches a conversion.
    t_settings settings;
    t_plugin_scan plugins;
    t_image image;
    t_file_state file;
    // Stays declared after the members it is built from, because members are initialised in
    // declaration order.
    t_conversion conversion;
    std::thread thread;
};

t_worker_pool::t_worker_pool(int workers, const t_session& run, t_convert_file convert, t_image_budget& budget)
    : convert_(convert), budget_(budget)
{
    // All session copies are made here on the constructing thread, before any worker thread
    // starts.
    for (int i = 0; i < workers; ++i)
        workers_.push_back(std::make_unique<t_worker>(run));
    for (auto& worker : workers_)
        worker->thread = std::thread([this, &worker = *worker] { work(worker); });
}

t_worker_pool::~t_worker_pool()
{
    {
        // Set under the mutex, so that a worker between testing the condition and going to sleep
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    job_given_.notify_all();
    for (auto& worker : workers_)
        worker->thread.join();
}

void t_worker_pool::submit(t_file_job job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    job_given_.notify_one();
}

std::optional<t_file_done> t_worker_pool::take_done(std::chrono::milliseconds wait)
{
    // A wait of zero only looks whether a result is there; running out of time gives nothing.
    std::unique_lock lock(mutex_);
    if (!file_done_.wait_for(lock, wait, [&] { return !done_.empty(); }))
        return std::nullopt;
    t_file_done done = done_.front();
    done_.pop_front();
    return done;
}

void t_worker_pool::work(t_worker& worker)
{
    for (;;) {
        t_file_job job;
        {
            std::unique_lock lock(mutex_);
            job_given_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
            // Closing alone does not end a worker: it leaves only once the queue is empty, so jobs
            // already given are still converted.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Taken before the claims, so any time spent waiting for them counts in time_taken.
        const auto started = std::chrono::steady_clock::now();
        t_file_done done{job.index, {}, std::move(job.output_path), {}};
        {
            t_budget_claim claim(budget_);
            // stopping_ is not reset once set, so a job taken from the queue after stop() gets the
            // raised flag too.
            t_stop_watch stop(stopping_);
            platform::ProcessorClaim processor;
            worker.file.frame = job.frame;
            // The answer is dropped, so that a room noted before this file is not taken for its
            // own below.
            platform::take_room_at_disk_full();
            done.failure = convert_(worker.conversion, job.input_path, done.output_path);
            // The file's blocks go before its claim does.
            release_image(worker.image);
        }
        done.time_taken = std::chrono::steady_clock::now() - started;
        // The room the disk had for this file when it failed: noted by the
        // write that failed, else what the disk has now that its bytes are
        // gone again.
        if (done.failure.reason == failure_reason::disk_full)
            done.room_after =
                platform::take_room_at_disk_full().value_or(platform::free_bytes(directory_part(done.output_path)));
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(done));
        }
        file_done_.notify_one();
    }
}

}  // namespace kelvane
