// The command line of kelvane-batch.
#pragma once

#include "batch/shard_choice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

struct t_batch_options {
    bool help = false;
    bool list = false;
    bool dry_run = false;
    std::string settings_file;  // empty: the window program's file
    std::vector<std::pair<std::string, std::string>> overrides;  // --set KEY=VALUE, in order
    std::optional<std::string> name_base;
    std::optional<std::string> comment;
    std::string save_settings_file;
    std::string report_file;  // --report: the run's records as JSON Lines
    std::string files_from;  // empty: the input folder's listing
    std::optional<t_shard_choice> shard;
    bool shard_auto = false;
    std::optional<std::uint32_t> shards;  // --shards N, the count for --shard auto
    std::vector<std::string> folders;
};

// Nothing, with a reason in error, when the line is not usable.
std::optional<t_batch_options> parse_batch_options(const std::vector<std::string>& arguments, std::string& error);

extern const char* const batch_usage;

}  // namespace kelvane
