// The command line of kelvane-batch: GNU-style options, each friendly option
// standing for the --set KEY=VALUE assignments it makes.
#pragma once

#include "batch/shard_choice.h"
#include "records/settings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

struct t_batch_options {
    bool help = false;
    bool help_settings = false;
    bool version = false;
    bool list = false;
    bool dry_run = false;
    bool null_rows = false;  // --null: --list and --dry-run rows end with NUL, unescaped
    bool quiet = false;
    bool recursive = false;
    bool make_output_folder = false;  // -p
    std::string settings_file;  // empty: the window program's file
    // Every setting given, --set or friendly, as key and value in order.
    std::vector<std::pair<std::string, std::string>> overrides;
    std::optional<std::string> name_base;
    std::optional<std::string> comment;
    // -q and --lossless: keys of the output format, chosen once the
    // settings in effect are known (format_assignments).
    std::optional<std::string> quality;
    bool lossless = false;
    std::string save_settings_file;
    std::string report_file;  // --report: the run's records as JSON Lines
    std::string resume_file;  // --resume: the report of an earlier run to go on from
    bool progress = false;  // --summary --progress: the reports followed as they grow
    std::string files_from;  // empty: the input folder's listing
    std::optional<t_shard_choice> shard;
    bool shard_auto = false;
    std::optional<std::uint32_t> shards;  // --shards N, the count for --shard auto
    bool summary = false;
    std::vector<std::string> reports;  // --summary's files
    std::vector<std::string> inputs;
    std::string output;  // empty for --list
};

enum class option_value { none, required };

struct t_batch_option {
    char short_name;  // 0: long form only
    const char* long_name;
    option_value value;
    const char* value_name;  // in the usage text, e.g. "N"
    const char* meaning;  // English, translated when shown
};

// Every option, in the order of the usage text.
std::span<const t_batch_option> batch_option_table();

// Nothing, with a message in error (in the user's language), when the line
// is not usable.
std::optional<t_batch_options> parse_batch_options(const std::vector<std::string>& arguments, std::string& error);

// The settings keys that -q and --lossless stand for with this output
// format; nothing, with the reason in error, when one of them does not
// apply to it.
std::optional<std::vector<std::pair<std::string, std::string>>> format_assignments(const t_batch_options& options,
                                                                                   t_output_format output_format,
                                                                                   std::string& error);

// The usage text and the list of settings keys, in the user's language.
std::string batch_usage();
std::string settings_help();

}  // namespace kelvane
