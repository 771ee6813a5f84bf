// The command line of kelvane-batch: GNU-style options, each friendly option
// standing for the --set KEY=VALUE assignments it makes.
#pragma once

#include "batch/shard_choice.h"
#include "records/settings.h"

#include <array>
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

struct t_batch_option;

// What giving an option does: sets a field of the options, or adds the
// settings assignments it stands for to the overrides. False, with the
// message in error, when its value is refused.
using t_take_option = bool (*)(const t_batch_option& option, const std::string& value, t_batch_options& options,
                               std::string& error);

// A word a word option takes, and the setting's value it stands for.
struct t_option_word {
    const char* word;
    const char* value;
};

// A settings key and the value an option gives it.
struct t_option_assignment {
    const char* key = nullptr;  // null: none
    const char* value = nullptr;
};

// The settings a friendly option stands for: its value goes to key (the
// value of the word given, when it takes words), then come the fixed
// assignments. Options whose value needs more than that check it in their
// own take.
struct t_option_settings {
    const char* key = nullptr;
    std::span<const t_option_word> words = {};
    std::array<t_option_assignment, 2> fixed = {};
};

// One option: its names, its value, its line of the usage text and what it
// does.
struct t_batch_option {
    char short_name;  // 0: long form only
    const char* long_name;
    option_value value;
    const char* value_name;  // in the usage text, e.g. "N"
    const char* meaning;  // English, translated when shown
    t_take_option take;
    t_option_settings settings = {};  // for a friendly option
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
