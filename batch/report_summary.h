// kelvane-batch --summary: the --report files of the shards of one run
// added up into that run's summary, its failure lines and its exit status,
// once they are checked to be the whole run.
#pragma once

#include "batch/report_text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

struct t_report_totals {
    // Records: the frames of a file converted frame by frame, one after
    // another with the same input, count as one input file.
    std::int64_t input_files = 0;
    std::int64_t output_files = 0;  // records whose status is "converted"
    std::int64_t not_converted = 0;  // records whose status is another
    std::string failure_lines;  // "input: reason" for each record with a reason, escaped for people
};

// Adds the records of one report's text (as parse_report reads it); false,
// with the line and what is wrong in error, when a line is not such a line.
bool add_report(const std::string& text, t_report_totals& totals, std::string& error);

// add_report over a file; the reason names the file.
bool add_report_file(const std::string& path, t_report_totals& totals, std::string& error);

// Adds the records of a report read.
void add_records(const t_report_text& report, t_report_totals& totals);

// What keeps the reports (path and text) from being one whole run, one
// message a line: a report without its first line, reports of other lists
// or shard counts, a shard missing or given twice, a shard without its end
// line (killed, or still running) or stopped before its end. Empty when
// they are every shard of one list, each once and ended.
std::vector<std::string> whole_run_problems(const std::vector<std::pair<std::string, t_report_text>>& reports);

}  // namespace kelvane
