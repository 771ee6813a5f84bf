// The run's records for people (standard error) and for scripts (JSON Lines).
#pragma once

#include "run/run_result.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kelvane {

// One JSON object: input, output (null when none), status, code, reason
// (null when converted), milliseconds, size (the output's bytes, null when
// none), warning (null when none), and for a frame of a file converted
// frame by frame its frame, from 1. Strings are escaped as JSON wants,
// control bytes (NUL too) as \u00XX. Names are bytes and need not be UTF-8:
// a byte that starts no valid UTF-8 sequence is written as the lone
// surrogate U+DC00 + byte (\udc80 to \udcff), which no valid text holds,
// and --summary reads it back as that byte.
std::string report_line(const t_file_record& record, std::optional<std::uint64_t> output_size = std::nullopt);
constexpr unsigned invalid_byte_surrogate = 0xDC00;

// {"input":..., "output":...}: the name a file's output is about to take
// (with its frame, as in the record).
std::string placing_line(const std::string& input, const std::string& output, std::uint32_t frame);

// Why the run's report may not go to the path, or nothing when it may. A
// report goes, like an output, only to a name that nothing has: never
// through a symbolic link, never into a FIFO or device, never over a file.
// The one place where that rule is decided.
std::optional<t_failure> report_refusal(const std::string& path);

// "NAME: reason" as a line for people: both escaped as --list escapes
// names, so that no byte of a name reaches the terminal as a control.
std::string escaped_failure_line(const std::string& name, const std::string& reason);
// That line for each file not converted, and for each converted with a
// warning, in the language given.
void print_failures(std::FILE* stream, const t_run_result& result, text_language language);

}  // namespace kelvane
