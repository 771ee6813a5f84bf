// kelvane-batch --summary: the --report files of the shards of one run
// added up into that run's summary, its failure lines and its exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

struct t_report_totals {
    std::int64_t input_files = 0;  // records
    std::int64_t output_files = 0;  // records whose status is "converted"
    std::string failure_lines;  // "input: reason" for each record with a reason, escaped for people
};

// Adds the records of one report's text (one JSON object a line, as --report
// writes them); false, with the line and what is wrong in error, when a line
// is not such a record.
bool add_report(const std::string& text, t_report_totals& totals, std::string& error);

// add_report over a file; the reason names the file.
bool add_report_file(const std::string& path, t_report_totals& totals, std::string& error);

}  // namespace kelvane
