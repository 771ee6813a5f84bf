/*
 * Adds up the reports of a list's shards and prints the totals once they make one whole run. With
 * progress on, it first reads the reports again and again and shows how far the shards are, until
 * all have ended or Ctrl-C. The result never rests on that view: the reports are found and read
 * afresh afterwards and judged then. Totals go to stdout, while progress, problems and failures go
 * to stderr.
 */
#include "batch/summary_run.h"

#include "batch/messages.h"
#include "batch/progress_meter.h"
#include "batch/report_summary.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

namespace kelvane {

namespace {

// The pause between two readings of all the reports.
constexpr std::chrono::seconds progress_interval{2};

using t_reports = std::vector<std::pair<std::string, t_report_text>>;

void print_error(const std::string& message) { std::fprintf(stderr, "kelvane-batch: %s\n", message.c_str()); }

// Every report readable now; the messages of those that are not.
t_reports read_reports(const std::vector<std::string>& paths, std::vector<std::string>& unread)
{
    t_reports reports;
    for (const auto& path : paths) {
        t_report_text text;
        std::string error;
        // One report that cannot be read does not stop the rest; the caller decides what its
        // message means.
        if (read_report(path, text, error))
            reports.emplace_back(path, std::move(text));
        else
            unread.push_back(error);
    }
    return reports;
}

// What the reports say of the whole list so far.
struct t_list_progress {
    std::int64_t list_files = 0;
    std::int64_t done_files = 0;
    std::int64_t started = 0;  // the earliest shard's start
    std::uint32_t shards = 0;  // of the list
    std::uint32_t reporting = 0;
    std::uint32_t ended = 0;
};

t_list_progress list_progress(const t_reports& reports)
{
    t_list_progress progress;
    std::set<std::uint32_t> seen;
    for (const auto& [path, text] : reports) {
        // The test for a head comes first because the shard index is read from it. A second report
        // of the same shard is skipped, so its files are not counted twice.
        if (!text.head || !seen.insert(text.head->shard.index).second)
            continue;
        progress.list_files = text.head->list_files;
        progress.shards = text.head->shard.count;
        // 0 means that no start is known yet; without this case the minimum would stay 0.
        progress.started = progress.started == 0 ? text.head->started : std::min(progress.started, text.head->started);
        // A file converted frame by frame is one of the list's files.
        progress.done_files += std::count_if(text.records.begin(), text.records.end(),
                                             [](const t_report_record& record) { return record.frame <= 1; });
        ++progress.reporting;
        if (text.end)
            ++progress.ended;
    }
    return progress;
}

// The report counts have 64 bits and the meter is given 32, so larger counts stop at INT32_MAX
// instead of wrapping.
std::int32_t clamped(std::int64_t count)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, INT32_MAX));
}

// Until every shard of the list has ended or Ctrl-C.
void follow_reports(const std::vector<std::string>& arguments)
{
    const bool terminal = platform::stderr_is_terminal();
    t_progress_meter meter;
    bool counting = false;
    std::int64_t counted = 0;
    for (;;) {
        std::vector<std::string> unread;
        // Folders are searched anew in each round, so reports that appear later are picked up. The
        // messages in unread are dropped here; summarize_reports reads again and prints those that
        // still apply.
        const t_list_progress progress = list_progress(read_reports(report_paths(arguments), unread));
        const auto now = t_progress_meter::t_clock::now();
        // Happens once, at the first report, because the list's size and start time are unknown
        // before.
        if (!counting && progress.reporting > 0) {
            // The rate until the view has seen files finish: since the first shard started.
            const auto running = std::chrono::seconds(std::max<std::int64_t>(std::time(nullptr) - progress.started, 0));
            // If the first shard started 60 seconds ago and 300 files are done, the meter starts
            // 60 seconds back with 300. The maximum with 0 keeps the start out of the future when
            // the clocks of two machines differ.
            meter.start(clamped(progress.list_files), now - running, clamped(progress.done_files));
            counted = progress.done_files;
            counting = true;
        }
        // Tells the meter of each file finished since the last round: going from 300 to 312 makes
        // twelve calls, all with this round's time.
        for (; counted < progress.done_files; ++counted)
            meter.file_done(now);
        const std::string shards = progress.reporting == 0
                                       ? translate("no shard reporting yet")
                                       : fill(translate("{1} of {2} shards reporting, {3} ended"),
                                              {std::to_string(progress.reporting), std::to_string(progress.shards),
                                               std::to_string(progress.ended)});
        const std::string line = (counting ? meter.line(now) + "  " : std::string()) + shards;
        // On a terminal the line is written over the last one and its leftover end erased;
        // elsewhere each round adds a line.
        std::fprintf(stderr, terminal ? "\r%s\033[K" : "%s\n", line.c_str());
        std::fflush(stderr);
        // Without the first test the loop would end at once when no shard reports yet, as ended
        // and shards are then both 0.
        if (progress.reporting > 0 && progress.ended == progress.shards)
            break;
        // Twenty naps of 100 ms instead of one of two seconds, so that Ctrl-C is noticed quickly.
        for (auto waited = std::chrono::milliseconds(0); waited < progress_interval;
             waited += std::chrono::milliseconds(100)) {
            if (platform::interrupt_requested())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The break above leaves only the naps; this one ends the following.
        if (platform::interrupt_requested())
            break;
    }
    // The line shown last has no line end on a terminal, and the next output would continue it.
    if (terminal)
        std::fputs("\n", stderr);
}

}  // namespace

void print_totals(std::int64_t input_files, std::int64_t output_files)
{
    std::fputs(fill(translate("Input files  {1}\nOutput files  {2}\n"),
                    {std::to_string(input_files), std::to_string(output_files)})
                   .c_str(),
               stdout);
    // Puts the totals out before the failure lines that summarize_reports writes to stderr.
    std::fflush(stdout);
}

std::vector<std::string> report_paths(const std::vector<std::string>& arguments)
{
    std::vector<std::string> paths;
    for (const auto& argument : arguments) {
        // Whatever is not a folder is passed on unchecked, even a path that does not exist, and is
        // left to read_report.
        if (platform::stat_path(argument) != platform::path_type::folder) {
            paths.push_back(argument);
            continue;
        }
        for (const auto& entry : platform::find_files(argument + "/*.jsonl"))
            if (!entry.is_folder)
                paths.push_back(argument + "/" + entry.name);
    }
    return paths;
}

// arguments must not be empty: the message for a run without reports names the first one.
summary_outcome summarize_reports(const std::vector<std::string>& arguments, bool progress)
{
    if (progress)
        follow_reports(arguments);
    std::vector<std::string> problems;
    const t_reports reports = read_reports(report_paths(arguments), problems);
    // The reports are checked as a whole run only when all could be read; otherwise just the
    // reading errors are shown.
    if (problems.empty()) {
        if (reports.empty())
            problems.push_back(fill(translate("{1}: no reports"), {arguments.front()}));
        for (auto& problem : whole_run_problems(reports))
            problems.push_back(std::move(problem));
    }
    // No totals are printed for an incomplete set, since they would pass for those of the whole
    // list.
    if (!problems.empty()) {
        for (const auto& problem : problems)
            print_error(problem);
        return summary_outcome::not_whole_run;
    }
    t_report_totals totals;
    for (const auto& [path, text] : reports)
        add_records(text, totals);
    print_totals(totals.input_files, totals.output_files);
    std::fputs(totals.failure_lines.c_str(), stderr);
    // Files that failed still leave a whole run, so the totals are printed and only the outcome
    // differs.
    return totals.not_converted == 0 ? summary_outcome::all_converted : summary_outcome::some_failed;
}

}  // namespace kelvane
