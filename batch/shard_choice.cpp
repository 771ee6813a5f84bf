/*
 * Turns text from the command line or the scheduler's variables into a shard index from 0 and a
 * shard count. Numbers go through parse_number, which bounds them so that the later arithmetic
 * cannot overflow. Each way in ends either with an index below its count or with nothing and a
 * message in error. shard_from_environment asks for Slurm's variables before Kubernetes' and does
 * not try the second when the first is set but unusable.
 */
#include "batch/shard_choice.h"

#include "batch/messages.h"

#include <limits>

namespace kelvane {

namespace {

// 64 bits wide so that parse_number can compare its sum before narrowing it. The bound also leaves
// room in 32 bits for the + 1 in from_slurm.
constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();

// Decimal digits only, no sign, at most largest.
std::optional<std::uint32_t> parse_number(const std::string& text)
{
    // Ten digits are enough for 2147483647 and keep the sum far below what 64 bits hold.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Needed besides the length test: "2147483648" also has ten digits.
    if (value > largest)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Call only when SLURM_ARRAY_TASK_ID is set: id is read below without a test for it. The other
// variables may be missing, as long as the minimum and either the maximum or the count are there.
std::optional<t_shard_choice> from_slurm(const t_environment& environment, std::optional<std::uint32_t> shards,
                                         std::string& error)
{
    std::optional<std::uint32_t> values[5];
    const char* const names[5] = {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_MAX",
                                  "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_STEP"};
    for (int i = 0; i < 5; ++i) {
        const char* text = environment(names[i]);
        if (!text)
            continue;
        values[i] = parse_number(text);
        if (!values[i]) {
            error = fill(translate("{1} is not a task number: {2}"), {names[i], text});
            return std::nullopt;
        }
    }
    // The names follow the order of the array above; change both together.
    auto [id, min, max, count, step] = values;
    if (!min || (!max && !count)) {
        error = translate("SLURM_ARRAY_TASK_ID is set but not SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT or "
                          "SLURM_ARRAY_TASK_MAX");
        return std::nullopt;
    }
    std::uint32_t stride = step.value_or(1);
    // Must stand before the arithmetic below: a step of 0 would divide by zero, and an id below
    // the minimum would wrap around in the unsigned subtraction.
    if (stride == 0 || *id < *min || (max && *max < *min)) {
        error = translate("the Slurm array variables do not describe an array");
        return std::nullopt;
    }
    std::optional<std::uint32_t> spanned;
    // Ids 1 to 7 by step 2 span (7 - 1) / 2 + 1 = 4 tasks.
    if (max)
        spanned = (*max - *min) / stride + 1;
    // One of the two is there, by the test above. Ids 1, 4 and 5 without a step have a count of 3
    // but span 5, which the comparison below refuses.
    std::uint32_t tasks = count ? *count : *spanned;
    // A list such as --array=1,4,5 has no place for each task in one count.
    if ((spanned && *spanned != tasks) || (max && (*max - *min) % stride != 0) || (*id - *min) % stride != 0) {
        error =
            translate("the Slurm array's task ids are not evenly spaced from SLURM_ARRAY_TASK_MIN; give --shard K/N");
        return std::nullopt;
    }
    // With minimum 1 and step 2, id 5 is index 2.
    std::uint32_t index = (*id - *min) / stride;
    // Without a maximum, this is the first test that holds the id below the end of the array.
    if (tasks == 0 || index >= tasks) {
        error = translate("the Slurm array variables do not describe an array");
        return std::nullopt;
    }
    // Here --shards only confirms the count; in from_kubernetes it supplies it.
    if (shards && *shards != tasks) {
        error = fill(translate("--shards {1} but the Slurm array has {2} tasks"),
                     {std::to_string(*shards), std::to_string(tasks)});
        return std::nullopt;
    }
    return t_shard_choice{index, tasks};
}

// Call only when JOB_COMPLETION_INDEX is set, since its text is made into a string at once. The
// index counts from 0 already and is used as it is.
std::optional<t_shard_choice> from_kubernetes(const t_environment& environment, std::optional<std::uint32_t> shards,
                                              std::string& error)
{
    const char* index_text = environment("JOB_COMPLETION_INDEX");
    auto index = parse_number(index_text);
    if (!index) {
        error = fill(translate("JOB_COMPLETION_INDEX is not a completion index: {1}"), {index_text});
        return std::nullopt;
    }
    // A count from --shards wins, and KELVANE_SHARDS is then not even read.
    if (!shards) {
        const char* count_text = environment("KELVANE_SHARDS");
        if (!count_text) {
            error = translate("JOB_COMPLETION_INDEX is set but not the number of shards: give --shards N or set "
                              "KELVANE_SHARDS to the Job's completions");
            return std::nullopt;
        }
        shards = parse_shard_count(count_text);
        if (!shards) {
            error = fill(translate("KELVANE_SHARDS is not a shard count: {1}"), {count_text});
            return std::nullopt;
        }
    }
    if (*index >= *shards) {
        error = fill(translate("JOB_COMPLETION_INDEX {1} is not below the {2} shards"),
                     {std::to_string(*index), std::to_string(*shards)});
        return std::nullopt;
    }
    return t_shard_choice{*index, *shards};
}

}  // namespace

std::optional<std::uint32_t> parse_shard_count(const std::string& text)
{
    auto count = parse_number(text);
    if (!count || *count == 0)
        return std::nullopt;
    return count;
}

std::optional<t_shard_choice> parse_shard(const std::string& text, std::string& error)
{
    // Splits at the first slash, so "2/3/4" leaves "3/4" as the count, which does not parse.
    // Without a slash both numbers stay unset and the test below refuses the text.
    std::size_t slash = text.find('/');
    std::optional<std::uint32_t> k, n;
    if (slash != std::string::npos) {
        k = parse_number(text.substr(0, slash));
        n = parse_shard_count(text.substr(slash + 1));
    }
    if (!k || !n || *k == 0 || *k > *n) {
        error = fill(translate("--shard needs K/N with 1 <= K <= N, or auto, not {1}"), {text});
        return std::nullopt;
    }
    // K counts from 1 and the index from 0: "3/8" is index 2 of 8.
    return t_shard_choice{*k - 1, *n};
}

std::optional<t_shard_choice> shard_from_environment(const t_environment& environment,
                                                     std::optional<std::uint32_t> shards, std::string& error)
{
    if (environment("SLURM_ARRAY_TASK_ID"))
        return from_slurm(environment, shards, error);
    if (environment("JOB_COMPLETION_INDEX"))
        return from_kubernetes(environment, shards, error);
    error = translate("--shard auto: neither SLURM_ARRAY_TASK_ID (a Slurm array job) nor JOB_COMPLETION_INDEX (a "
                      "Kubernetes indexed Job) is set; give --shard K/N");
    return std::nullopt;
}

}  // namespace kelvane
