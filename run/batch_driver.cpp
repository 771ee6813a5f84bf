#include "run/batch_driver.h"

#include "platform/file_system.h"
#include "platform/machine.h"
#include "platform/page_alloc.h"
#include "platform/paths.h"
#include "platform/processor_share.h"
#include "run/name_owner.h"
#include "run/naming.h"
#include "run/run.h"
#include "run/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

namespace kelvane {

namespace {

// The longest the window goes without a pump while workers convert.
constexpr std::chrono::milliseconds pump_interval{15};
constexpr int most_workers = 64;
// When the system does not tell its memory.
constexpr std::uint64_t fallback_budget = std::uint64_t{1} << 30;

// Failures for want of disk space or memory, which the files beside it may
// have taken: such a file is converted again once it is alone, as it would
// have been one file after another. A file short of disk space only when
// the disk has more room by then than it had when the file failed (the
// files beside it gave some back): otherwise it would fail the same way
// again, and its first failure stands.
bool short_of_room(failure_reason reason)
{
    return reason == failure_reason::disk_full || reason == failure_reason::too_large;
}

class t_batch_driver {
public:
    t_batch_driver(t_session& session, const std::vector<std::string>& files, t_run_events& events,
                   t_convert_file convert)
        : session_(session), files_(files), events_(events),
          slots_(run_worker_count(session.settings.threads, session.run.ticked_count)),
          budget_(run_image_budget_bytes()), pool_(slots_, session, convert, budget_),
          names_(session.settings.input_folder, session.settings.output_folder,
                 platform::same_entry(session.settings.input_folder, session.settings.output_folder),
                 [this](const std::function<bool()>& condition) { wait_until(condition); })
    {
        session_.names = &names_;
        platform::set_processor_share(session.settings.threads);
        platform::return_freed_memory_promptly();
    }
    ~t_batch_driver() { session_.names = nullptr; }
    t_batch_driver(const t_batch_driver&) = delete;
    t_batch_driver& operator=(const t_batch_driver&) = delete;

    t_run_result run();

private:
    struct t_in_flight {
        std::string item_text;
        std::string input_path;
        std::string output_path;
        std::uint32_t frame = 0;  // of a file converted frame by frame
        bool alone = false;  // converted again with no other file beside it
        std::optional<t_file_done> first_try = std::nullopt;  // short of room beside others
    };

    // A row, or a frame of a row converted frame by frame (count > 1): the
    // row's base name before its frame suffix.
    struct t_frame {
        std::string item;
        std::string input_path;
        std::string base_name;
        std::uint32_t frame;  // from 0
        std::uint32_t count;
    };

    // Names the next row, or the next frame of the row, and starts it;
    // false when the run is over.
    bool start_next_file();
    // Takes the earlier run's record of the row or frame, refuses it, or
    // starts it.
    bool start_frame(t_frame file);
    // Applies the same-name rule to the name and starts the conversion;
    // record_frame as in the file's record.
    bool start_file(const std::string& item, const std::string& input_path, std::string base_name, std::uint32_t frame,
                    std::uint32_t record_frame);
    void wait_until(const std::function<bool()>& condition);
    void file_finished(const t_file_done& done);
    // Counts the file as done, as the worker ended it.
    void record_done(const t_file_done& done);
    // The first file waiting to be converted again, now that it is alone.
    void convert_again_alone();
    // A file that ends before it is converted; its record is complete.
    void file_refused(t_file_record record, bool extra_frame = false);
    // The progress bar steps once per row, at its first frame.
    void after_file(bool extra_frame = false);
    // A stop heard: said once to the caller. No file starts after it; the
    // files in flight finish as they would, unless a second stop ends them
    // at their next row or scan.
    void stop();

    t_session& session_;
    const std::vector<std::string>& files_;
    t_run_events& events_;
    // Outlives the workers: the blocks a file frees serve the next file.
    // Once the last file has started, each goes back to the system as it is
    // freed, on the thread that frees it, beside the files still converting.
    platform::PageReuse reuse_;
    const int slots_;
    t_image_budget budget_;
    t_worker_pool pool_;
    t_name_owner names_;
    std::unordered_map<std::int32_t, t_in_flight> in_flight_;
    // Files in flight short of room, to be converted again, in list order.
    std::vector<std::int32_t> again_;
    // The frames still to start of the row last taken up.
    std::deque<t_frame> frames_;
    // One record per file taken up, in list order; those in flight are
    // filled in as they finish.
    std::vector<t_file_record> records_;
    std::int32_t ended_ = 0;  // files ended, converted or not
    bool stop_ = false;
};

t_run_result t_batch_driver::run()
{
    auto& run = session_.run;
    while (run.done_count < run.ticked_count + run.extra_frames) {
        wait_until([&] { return stop_ || (again_.empty() && static_cast<int>(in_flight_.size()) < slots_); });
        // Beside files in flight, a stop asked for meanwhile starts no other.
        if (!in_flight_.empty() && events_.stop_requested_while_waiting())
            stop();
        if (stop_ || !start_next_file())
            break;
    }
    reuse_.stop_keeping();
    wait_until([&] { return in_flight_.empty(); });

    t_run_result result;
    result.input_files = run.ticked_count;
    result.stopped = stop_;
    // A file converted frame by frame is taken up once, by its first frame:
    // the frames a stop left unstarted count for nothing.
    result.done_files = static_cast<std::int32_t>(
        std::count_if(records_.begin(), records_.end(), [](const t_file_record& record) { return record.frame <= 1; }));
    result.output_files = run.done_count - run.failure_count;
    result.files = std::move(records_);
    return result;
}

bool t_batch_driver::start_next_file()
{
    if (!frames_.empty()) {
        t_frame frame = std::move(frames_.front());
        frames_.pop_front();
        return start_frame(std::move(frame));
    }
    auto& settings = session_.settings;
    auto& plan = session_.plan;
    std::string item, base_name;
    if (next_shard_item(session_, files_, row_naming(plan), item, base_name) != ticked_item::found)
        return false;
    std::string input_path = settings.input_folder + "/" + item;
    // Counted first, so that an earlier run's record of each frame is found.
    const std::uint32_t count = settings.all_frames && plan.naming && conversion_entries_chosen(plan)
                                    ? frame_count(settings, session_.plugins, plan, input_path)
                                    : 1;
    if (count > 1) {
        for (std::uint32_t frame = 1; frame < count; ++frame)
            frames_.push_back({item, input_path, base_name, frame, count});
        session_.run.extra_frames += static_cast<std::int32_t>(count - 1);
    }
    return start_frame({std::move(item), std::move(input_path), std::move(base_name), 0, count});
}

bool t_batch_driver::start_frame(t_frame file)
{
    const std::uint32_t record_frame = file.count > 1 ? file.frame + 1 : 0;
    const bool extra_frame = file.frame != 0;
    if (auto earlier = events_.converted_before(file.item, record_frame)) {
        ++session_.run.done_count;
        records_.push_back(std::move(*earlier));
        after_file(extra_frame);
        return true;
    }
    const auto& plan = session_.plan;
    if (!plan.naming || !conversion_entries_chosen(plan)) {
        file_refused({file.item, {}, make_failure(failure_reason::no_conversion_chosen), 0});
        return true;
    }
    if (file.count > 1)
        file.base_name += frame_suffix(file.frame, file.count);
    return start_file(file.item, file.input_path, std::move(file.base_name), file.frame, record_frame);
}

bool t_batch_driver::start_file(const std::string& item, const std::string& input_path, std::string base_name,
                                std::uint32_t frame, std::uint32_t record_frame)
{
    auto& plan = session_.plan;
    const bool extra_frame = frame != 0;
    std::string output_path = session_.settings.output_folder + "/" + base_name + plan.extension;
    if (auto refused = apply_same_name(session_, *plan.same_name, input_path, output_path, base_name);
        refused.failed()) {
        file_refused({item, {}, std::move(refused), 0, record_frame}, extra_frame);
        return true;
    }
    names_.wait_for_start(item, output_path);
    // A stop asked for while the name was decided: this file does not start.
    if (stop_)
        return false;
    const std::int32_t index = session_.run.done_count++;
    records_.push_back({item, {}, {}, 0, record_frame});
    names_.started(item, output_path);
    events_.file_started(index, item, last_component(output_path), record_frame);
    pool_.submit({index, input_path, output_path, frame});
    in_flight_.emplace(index, t_in_flight{item, input_path, std::move(output_path), frame});
    return true;
}

void t_batch_driver::wait_until(const std::function<bool()>& condition)
{
    auto last_pump = std::chrono::steady_clock::now();
    while (!condition()) {
        if (stop_ && events_.stop_files_in_flight_requested())
            pool_.stop();
        if (!again_.empty() && in_flight_.size() == again_.size())
            convert_again_alone();
        if (auto done = pool_.take_done(pump_interval)) {
            file_finished(*done);
            last_pump = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() - last_pump >= pump_interval) {
            if (events_.stop_requested_while_waiting())
                stop();
            last_pump = std::chrono::steady_clock::now();
        }
    }
}

void t_batch_driver::file_finished(const t_file_done& done)
{
    auto file = in_flight_.find(done.index);
    if (slots_ > 1 && !file->second.alone && short_of_room(done.failure.reason)) {
        file->second.first_try = done;
        again_.insert(std::upper_bound(again_.begin(), again_.end(), done.index), done.index);
        return;
    }
    record_done(done);
}

void t_batch_driver::record_done(const t_file_done& done)
{
    auto file = in_flight_.find(done.index);
    names_.finished(file->second.item_text, file->second.output_path);
    t_file_record& record = records_[static_cast<std::size_t>(done.index)];
    record.failure = done.failure;
    record.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(done.time_taken).count();
    if (done.failure.failed())
        ++session_.run.failure_count;
    else
        record.output = last_component(done.output_path);
    const bool extra_frame = file->second.frame != 0;
    in_flight_.erase(file);
    events_.file_done(record);
    after_file(extra_frame);
}

void t_batch_driver::convert_again_alone()
{
    const std::int32_t index = again_.front();
    again_.erase(again_.begin());
    t_in_flight& file = in_flight_.at(index);
    file.alone = true;
    if (file.first_try->failure.reason == failure_reason::disk_full &&
        platform::free_bytes(directory_part(file.output_path)) <= file.first_try->room_after) {
        record_done(*file.first_try);
        return;
    }
    pool_.submit({index, file.input_path, file.output_path, file.frame});
}

void t_batch_driver::file_refused(t_file_record record, bool extra_frame)
{
    ++session_.run.failure_count;
    ++session_.run.done_count;
    records_.push_back(std::move(record));
    events_.file_done(records_.back());
    after_file(extra_frame);
}

void t_batch_driver::after_file(bool extra_frame)
{
    if (!extra_frame)
        events_.progress(++ended_, session_.run.ticked_count);
    if (events_.stop_requested())
        stop();
}

void t_batch_driver::stop()
{
    if (!stop_)
        events_.stop_acknowledged();
    stop_ = true;
}

}  // namespace

int run_worker_count(std::int32_t threads, std::int32_t ticked_count)
{
    int wanted = threads > 0 ? std::min<std::int32_t>(threads, most_workers) : platform::processor_count();
    return std::clamp(std::min<std::int32_t>(wanted, ticked_count), 1, most_workers);
}

std::uint64_t run_image_budget_bytes()
{
    const std::uint64_t memory = platform::physical_memory_bytes();
    std::uint64_t budget = memory != 0 ? memory / 4 : fallback_budget;
    // Under a limit, half of it: the rest serves the libraries' own
    // allowance beyond their estimates, the threads' stacks and heaps, and
    // the program.
    if (const std::uint64_t limit = platform::memory_limit_bytes(); limit != 0)
        budget = std::min(budget, limit / 2);
    return budget;
}

t_run_result drive_batch(t_session& session, const std::vector<std::string>& files, t_run_events& events,
                         t_convert_file convert)
{
    t_batch_driver driver(session, files, events, convert);
    return driver.run();
}

}  // namespace kelvane
