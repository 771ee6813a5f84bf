// The --report of a run, written as its files finish: the first line and
// the records an earlier run of the same list and shard left for files
// still converted on disk (resume), then one record per file as it ends,
// on the disk in batches, and the end line when the run ends. One run at a
// time writes a report: a lock beside it (REPORT.lock) keeps a second run
// of the same shard from starting. The lock file also holds the name each
// output is about to take, so that a run killed between placing an output
// and writing its record leaves the output known as its own.
#pragma once

#include "batch/batch_events.h"
#include "batch/report_text.h"
#include "platform/growing_file.h"
#include "run/run_result.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace kelvane {

class t_run_report {
public:
    // Starts the report at path. resume_from: the earlier report to go on
    // from; empty: the report itself when it is one of the same list and
    // shard (any other file there is refused, as are links, FIFOs and
    // devices). output_folder: where the earlier records' outputs are
    // looked for. Nothing, with the message in error, when the run must
    // not start.
    static std::optional<t_run_report> start(const std::string& path, const std::string& resume_from,
                                             const t_report_head& head, const std::string& output_folder,
                                             std::string& error);

    // The files the earlier run converted whose outputs are still there
    // with their recorded size; their records are in the report already.
    std::size_t carried_count() const { return carried_.size(); }
    // The record of such a file, or of its frame from 1 (input: the name in
    // the folder at relative, the subfolder of the run's input, "" or
    // ending in "/"), named as the run's records of that folder are.
    std::optional<t_file_record> converted_before(const std::string& relative, const std::string& input,
                                                  std::uint32_t frame) const;

    // A file (or its frame) of the folder at relative is about to be
    // written as output_name.
    t_failure started(const std::string& relative, const std::string& input, const std::string& output_name,
                      std::uint32_t frame);
    // The record of a file of the folder at relative, with its output's
    // size. Records go in list order: one that ends before a file started
    // earlier waits for it.
    t_failure add(const t_file_record& record, const std::string& relative);
    // The end line, synced with every record before it.
    t_failure finish(const t_report_end& end);

private:
    t_run_report() = default;
    t_failure append(const std::string& line, bool sync_now);

    std::string output_folder_;
    platform::FileLock lock_;
    platform::GrowingFile file_;
    platform::GrowingFile placing_;  // the lock file
    std::map<std::pair<std::string, std::uint32_t>, t_report_record> carried_;  // by input and frame
    struct t_waiting {
        std::string input;
        std::uint32_t frame = 0;
        std::string line;  // empty while the file converts
    };
    std::deque<t_waiting> waiting_;  // the files started, in list order, until their records are written
    std::size_t unsynced_ = 0;
    std::chrono::steady_clock::time_point synced_at_{};
};

// What kelvane-batch shows of a run, with the report (when there is one)
// told of each file of the job at relative.
class t_report_events : public t_batch_events {
public:
    explicit t_report_events(t_run_report* report) : report_(report) {}

    std::string relative;  // the job's folder below the INPUT, "" or ending in "/"
    t_failure failure;  // the first report write that failed

    void file_started(std::int32_t index, const std::string& input_name, const std::string& output_name,
                      std::uint32_t frame) override;
    void file_done(const t_file_record& record) override;
    std::optional<t_file_record> converted_before(const std::string& input_name, std::uint32_t frame) override;

private:
    void note(const t_failure& written);

    t_run_report* report_;
};

}  // namespace kelvane
