// kelvane-batch --summary [--progress]: the shards' reports checked to be
// one whole run and added up; with --progress first followed as they grow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// The summary of a run on standard output, as the run itself prints it.
void print_totals(std::int64_t input_files, std::int64_t output_files);

enum class summary_outcome { all_converted, some_failed, not_whole_run };

// The REPORT arguments: each file as given, each folder as its *.jsonl
// files in name order.
std::vector<std::string> report_paths(const std::vector<std::string>& arguments);

// Prints the summary and failure lines of the reports, or what keeps them
// from being one whole run. With progress, the progress line on standard
// error every 2 seconds until every shard of the list has ended (or
// Ctrl-C), then the summary.
summary_outcome summarize_reports(const std::vector<std::string>& arguments, bool progress);

}  // namespace kelvane
