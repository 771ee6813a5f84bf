// The run's records for people (standard error) and for scripts (JSON Lines).
#pragma once

#include "run/run_result.h"

#include <cstdio>
#include <string>

namespace kelvane {

// One JSON object: input, output (null when none), status, code, reason
// (null when converted), milliseconds. Strings are escaped as JSON wants.
std::string report_line(const t_file_record& record);
// Every record, one a line; false when the file could not be written whole.
bool write_report(const std::string& path, const t_run_result& result);
// "NAME: reason" for each file not converted, in the language given.
void print_failures(std::FILE* stream, const t_run_result& result, text_language language);

}  // namespace kelvane
