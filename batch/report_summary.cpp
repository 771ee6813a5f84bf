/*
 * Adds up reports into totals and checks whether a set of reports makes one whole run. add_report
 * and add_report_file differ only in where the text comes from, and both hand what they parsed to
 * add_records. whole_run_problems works on reports parsed already and collects its messages
 * instead of stopping at the first; add_records does not ask whether the run is whole.
 */
#include "batch/report_summary.h"

#include "batch/messages.h"
#include "batch/report.h"

#include <map>

namespace kelvane {

void add_records(const t_report_text& report, t_report_totals& totals)
{
    for (const auto& record : report.records) {
        // A file converted frame by frame counts once, by its first frame.
        if (record.frame <= 1)
            ++totals.input_files;
        if (record.status == "converted")
            ++totals.output_files;
        else
            ++totals.not_converted;
        // The reason goes before the warning, so a record adds one line at most.
        if (record.reason)
            totals.failure_lines += escaped_failure_line(record.input, *record.reason);
        else if (record.warning)
            totals.failure_lines += escaped_failure_line(record.input, *record.warning);
    }
}

bool add_report(const std::string& text, t_report_totals& totals, std::string& error)
{
    t_report_text report;
    // The records are added only after the whole text has parsed, so a report with a wrong line
    // leaves the totals as they were.
    if (!parse_report(text, report, error))
        return false;
    add_records(report, totals);
    return true;
}

bool add_report_file(const std::string& path, t_report_totals& totals, std::string& error)
{
    t_report_text report;
    if (!read_report(path, report, error))
        return false;
    add_records(report, totals);
    return true;
}

std::vector<std::string> whole_run_problems(const std::vector<std::pair<std::string, t_report_text>>& reports)
{
    std::vector<std::string> problems;
    // The first report that has a first line sets the list and shard count the later ones are
    // compared with.
    const std::pair<std::string, t_report_text>* first = nullptr;
    std::map<std::uint32_t, std::string> shards;  // index: the report of that shard
    for (const auto& report : reports) {
        const auto& [path, text] = report;
        if (!text.head) {
            problems.push_back(fill(translate("{1}: no first line naming its shard and list: not a report of "
                                              "kelvane-batch, or of an older one"),
                                    {path}));
            continue;
        }
        const t_report_head& head = *text.head;
        if (!first) {
            first = &report;
        } else if (head.list != first->second.head->list) {
            // Leaving here keeps the shard out of the map, so a shard given only by such a report
            // is also named missing below.
            problems.push_back(fill(translate("{1}: a report of another list than {2}"), {path, first->first}));
            continue;
        } else if (head.shard.count != first->second.head->shard.count) {
            problems.push_back(
                fill(translate("{1}: shard {2}, but {3} is of {4} shards"),
                     {path, shard_text(head.shard), first->first, std::to_string(first->second.head->shard.count)}));
            continue;
        }
        // When the index is taken, emplace keeps the earlier path, and the message names it.
        if (auto [at, added] = shards.emplace(head.shard.index, path); !added) {
            problems.push_back(
                fill(translate("{1}: shard {2} again, after {3}"), {path, shard_text(head.shard), at->second}));
            continue;
        }
        // The shard is in the map by now, so one cut short or stopped is not reported as missing
        // too.
        if (!text.end)
            problems.push_back(fill(translate("{1}: shard {2} is cut short: no end line (the run was killed, or "
                                              "is still running), {3} records"),
                                    {path, shard_text(head.shard), std::to_string(text.records.size())}));
        else if (text.end->kind == report_end_kind::stopped)
            problems.push_back(fill(translate("{1}: shard {2} was stopped before its end: {3} of its {4} files "
                                              "taken up"),
                                    {path, shard_text(head.shard), std::to_string(text.end->done_files),
                                     std::to_string(text.end->input_files)}));
    }
    // Without a first line in any report the shard count is unknown, and no shard can be named
    // missing.
    if (first) {
        const t_shard_choice whole = first->second.head->shard;
        // With 1/3 and 3/3 given, the map holds the indexes 0 and 2, and index 1 is reported as
        // shard 2/3.
        for (std::uint32_t index = 0; index < whole.count; ++index)
            if (!shards.contains(index))
                problems.push_back(fill(translate("shard {1} is missing: no report of it was given"),
                                        {shard_text({index, whole.count})}));
    }
    return problems;
}

}  // namespace kelvane
