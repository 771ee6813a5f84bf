/*
 * Tests for choosing which part of a batch a process handles, as an index from 0 and a count.
 * parse_shard reads an explicit K/N, while shard_from_environment works it out from the variables
 * of a Slurm array or a Kubernetes indexed Job. The environment is passed in as a function, so the
 * tests need not change the variables of their own process. Both give no shard on failure and
 * leave the reason in the error string.
 */
#include "batch/shard_choice.h"

#include <gtest/gtest.h>
#include <map>

namespace kelvane {

namespace {

TEST(ShardChoice, ParsesKOfN)
{
    // K counts from 1 in the text but index counts from 0, so 3/4 gives index 2 of 4.
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t index, count;
    };
    // Signs, spaces and trailing characters are refused rather than skipped. 2147483648 is 2 to
    // the power 31: it would fit the unsigned count but is still refused, so valid counts stay in
    // the range of a signed 32-bit number.
    const Case cases[] = {
        {"1/1", true, 0, 1},
        {"3/4", true, 2, 4},
        {"4/4", true, 3, 4},
        {"16/16", true, 15, 16},
        {"0/4", false, 0, 0},
        {"5/4", false, 0, 0},
        {"1/0", false, 0, 0},
        {"-1/4", false, 0, 0},
        {"+1/4", false, 0, 0},
        {"1/4x", false, 0, 0},
        {"1//4", false, 0, 0},
        {"/4", false, 0, 0},
        {"4", false, 0, 0},
        {"", false, 0, 0},
        {"1/2147483648", false, 0, 0},
        {" 1/4", false, 0, 0},
        {"1/99999999999", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto shard = parse_shard(c.text, error);
        // This has to be fatal: if a valid case gave no shard, the lines below would dereference
        // an empty optional.
        ASSERT_EQ(shard.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(shard->index, c.index) << c.text;
            EXPECT_EQ(shard->count, c.count) << c.text;
        } else {
            EXPECT_EQ(error, std::string("--shard needs K/N with 1 <= K <= N, or auto, not ") + c.text);
        }
    }
}

TEST(ShardChoice, FromTheSchedulersVariables)
{
    using Variables = std::map<std::string, std::string>;
    // shards is the value of --shards, empty when the option isn't given. An index can be 0 in a
    // good case, so count marks the refused ones instead.
    struct Case {
        const char* what;
        Variables variables;
        std::optional<std::uint32_t> shards;
        std::uint32_t index, count;  // count 0: refused with error
        const char* error;
    };
    // For Slurm the index is the task's distance from the minimum, divided by the step: with
    // --array=1-7:2, task 5 gives (5 - 1) / 2 = 2, and the range holds (7 - 1) / 2 + 1 = 4 tasks.
    // The count may come from the maximum or from the count variable. With --array=1,4,5 the range
    // 1 to 5 at step 1 would hold 5 tasks but the count says 3, so the ids have gaps and can't be
    // turned into indexes. Kubernetes gives just an index, so its count comes from --shards, or
    // else from KELVANE_SHARDS.
    const Case cases[] = {
        {"--array=0-3, task 2",
         {{"SLURM_ARRAY_TASK_ID", "2"},
          {"SLURM_ARRAY_TASK_MIN", "0"},
          {"SLURM_ARRAY_TASK_MAX", "3"},
          {"SLURM_ARRAY_TASK_COUNT", "4"},
          {"SLURM_ARRAY_TASK_STEP", "1"}},
         {},
         2,
         4,
         ""},
        {"--array=1-4, task 1",
         {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
         {},
         0,
         4,
         ""},
        {"count alone",
         {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
         {},
         2,
         3,
         ""},
        {"--array=1-7:2, task 5",
         {{"SLURM_ARRAY_TASK_ID", "5"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_MAX", "7"},
          {"SLURM_ARRAY_TASK_COUNT", "4"},
          {"SLURM_ARRAY_TASK_STEP", "2"}},
         {},
         2,
         4,
         ""},
        {"--shards agrees",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}},
         4u,
         0,
         4,
         ""},
        {"--array=1,4,5",
         {{"SLURM_ARRAY_TASK_ID", "4"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_MAX", "5"},
          {"SLURM_ARRAY_TASK_COUNT", "3"},
          {"SLURM_ARRAY_TASK_STEP", "1"}},
         {},
         0,
         0,
         "the Slurm array's task ids are not evenly spaced from SLURM_ARRAY_TASK_MIN; give --shard K/N"},
        {"--shards disagrees",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}},
         8u,
         0,
         0,
         "--shards 8 but the Slurm array has 4 tasks"},
        {"no minimum",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         {},
         0,
         0,
         "SLURM_ARRAY_TASK_ID is set but not SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT or SLURM_ARRAY_TASK_MAX"},
        {"not a number",
         {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "0"}},
         {},
         0,
         0,
         "SLURM_ARRAY_TASK_ID is not a task number: x"},
        {"below the minimum",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
         {},
         0,
         0,
         "the Slurm array variables do not describe an array"},
        {"past the count",
         {{"SLURM_ARRAY_TASK_ID", "9"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         {},
         0,
         0,
         "the Slurm array variables do not describe an array"},
        {"Kubernetes with --shards", {{"JOB_COMPLETION_INDEX", "3"}}, 5u, 3, 5, ""},
        {"Kubernetes with KELVANE_SHARDS", {{"JOB_COMPLETION_INDEX", "0"}, {"KELVANE_SHARDS", "2"}}, {}, 0, 2, ""},
        {"--shards before KELVANE_SHARDS", {{"JOB_COMPLETION_INDEX", "2"}, {"KELVANE_SHARDS", "2"}}, 3u, 2, 3, ""},
        {"Slurm before Kubernetes",
         {{"SLURM_ARRAY_TASK_ID", "1"},
          {"SLURM_ARRAY_TASK_MIN", "0"},
          {"SLURM_ARRAY_TASK_MAX", "1"},
          {"JOB_COMPLETION_INDEX", "0"}},
         {},
         1,
         2,
         ""},
        {"Kubernetes without a count",
         {{"JOB_COMPLETION_INDEX", "0"}},
         {},
         0,
         0,
         "JOB_COMPLETION_INDEX is set but not the number of shards: give --shards N or set KELVANE_SHARDS to the "
         "Job's completions"},
        {"index past the count",
         {{"JOB_COMPLETION_INDEX", "4"}, {"KELVANE_SHARDS", "4"}},
         {},
         0,
         0,
         "JOB_COMPLETION_INDEX 4 is not below the 4 shards"},
        {"bad count",
         {{"JOB_COMPLETION_INDEX", "0"}, {"KELVANE_SHARDS", "0"}},
         {},
         0,
         0,
         "KELVANE_SHARDS is not a shard count: 0"},
        {"bad index", {{"JOB_COMPLETION_INDEX", "-1"}}, 4u, 0, 0, "JOB_COMPLETION_INDEX is not a completion index: -1"},
        {"neither",
         {{"SLURM_JOB_ID", "12"}},
         {},
         0,
         0,
         "--shard auto: neither SLURM_ARRAY_TASK_ID (a Slurm array job) nor JOB_COMPLETION_INDEX (a Kubernetes "
         "indexed Job) is set; give --shard K/N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Like getenv, this gives null for a variable that isn't set. The pointer leads into the
        // case's own map, which outlives the call.
        auto environment = [&](const char* name) -> const char* {
            auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        };
        std::string error;
        auto shard = shard_from_environment(environment, c.shards, error);
        // A shard count is at least 1, so 0 can't be mistaken for an expected result.
        if (c.count == 0) {
            EXPECT_FALSE(shard);
            EXPECT_EQ(error, c.error);
        } else {
            // Stops the test before the dereferences below, and shows the reason for an unexpected
            // refusal.
            ASSERT_TRUE(shard) << error;
            EXPECT_EQ(shard->index, c.index);
            EXPECT_EQ(shard->count, c.count);
        }
    }
}

}  // namespace

}  // namespace kelvane
