// What a --report file holds: a first line naming the shard of the list it
// reports on, one record a line per file taken up, and an end line with
// the counts once the run has ended. A run killed or still running has no
// end line; its last line may be cut short.
#pragma once

#include "batch/json_record.h"
#include "batch/shard_choice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

struct t_report_head {
    t_shard_choice shard;
    std::string list;  // the list's identity, list_identity()
    std::int64_t list_files = 0;  // the ticked rows of the whole list, every shard's
    std::int64_t started = 0;  // seconds since 1970
};

enum class report_end_kind { complete, stopped };

struct t_report_end {
    report_end_kind kind = report_end_kind::complete;
    std::int64_t input_files = 0;  // the shard's files
    std::int64_t done_files = 0;  // taken up
    std::int64_t output_files = 0;  // converted
};

struct t_report_record {
    std::string input;
    std::string output;  // empty for null
    std::string status;  // converted, skipped or failed
    std::optional<std::string> reason;
    std::optional<std::string> warning;
    std::optional<std::uint64_t> size;  // the output's bytes, of a converted file
    std::uint32_t frame = 0;  // of a file converted frame by frame, from 1; 0 for a whole file
    std::string line;  // as written, without its line end
};

struct t_report_text {
    std::optional<t_report_head> head;
    std::vector<t_report_record> records;
    std::optional<t_report_end> end;
    bool last_line_cut = false;  // a last line without its end that is no record
};

// The text's lines; false, with the line's number and what is wrong in
// error, for a line that is neither a first line (as line 1), a record nor
// an end line (as the last), except a last line cut short.
bool parse_report(const std::string& text, t_report_text& into, std::string& error);
// parse_report over a file; the reason names the file.
bool read_report(const std::string& path, t_report_text& into, std::string& error);

// The frame field of a record or of a name about to be taken: 0 when there
// is none (a whole file), nothing when it is not a whole number from 1.
std::optional<std::uint32_t> frame_of(const t_json_record& fields);

// "K/N", K from 1.
std::string shard_text(const t_shard_choice& shard);
// The identity of a list of names, in order: "fnv1a64:" and 16 hex digits.
std::string list_identity(const std::vector<std::string>& names);
// The first and the end line, each ending in a line feed.
std::string report_head_line(const t_report_head& head);
std::string report_end_line(const t_report_end& end);

}  // namespace kelvane
