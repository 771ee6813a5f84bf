// Which shard of an array job a run converts: given as K/N on the command
// line, or read from the scheduler's variables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvane {

struct t_shard_choice {
    std::uint32_t index = 0;  // from 0
    std::uint32_t count = 1;
};

// "K/N" with 1 <= K <= N: shard K of N. Nothing, with a reason in error,
// for anything else.
std::optional<t_shard_choice> parse_shard(const std::string& text, std::string& error);

// An environment variable's value, or null when it is not set.
using t_environment = std::function<const char*(const char* name)>;

// Slurm's array variables (SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_MIN and
// SLURM_ARRAY_TASK_COUNT or SLURM_ARRAY_TASK_MAX, and SLURM_ARRAY_TASK_STEP),
// else Kubernetes' JOB_COMPLETION_INDEX with the count from shards
// (--shards N) or KELVANE_SHARDS. Nothing, with a reason in error, when
// neither is there or they do not make one shard of a count.
std::optional<t_shard_choice> shard_from_environment(const t_environment& environment,
                                                     std::optional<std::uint32_t> shards, std::string& error);

// A shard count: a decimal number from 1 to 2^31 - 1.
std::optional<std::uint32_t> parse_shard_count(const std::string& text);

}  // namespace kelvane
