// One run's ticked files shared among several runs, the tasks of an array
// job: a file's shard follows from its output base name alone, so runs on
// separate machines agree without talking to each other, and every name
// the same-name rules could give twice falls into one shard, where it is
// decided in list order as in one run.
#pragma once

#include "records/settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct t_shard;
struct t_session;
enum class ticked_item;

// FNV-1a (32 bits) of the base name with its trailing "+" signs dropped and
// its ASCII letters lower-cased, so "a", "A" and "a++" have one key; a fixed
// function of the bytes, the same on every machine and in every run.
std::uint32_t shard_key(std::string_view base_name);
// 0 to count - 1 (count at least 1).
std::uint32_t shard_of(std::string_view base_name, std::uint32_t count);

// Whether the run's own shard holds this output base name; always true when
// the run is not sharded.
bool in_run_shard(const t_shard& shard, std::string_view base_name);

// How many of the files the run's shard holds, each named by the naming at
// its place among all ticked rows (which the run state's done_count and
// other_shard_rows give); a pass of its own, which leaves the run's state
// as it is.
std::int32_t count_shard_rows(t_session& session, const std::vector<std::string>& files, t_naming naming);

// The next file of the run's shard (as next_ticked_item), counting the
// rows passed to other shards in other_shard_rows; its base name in
// base_name.
ticked_item next_shard_item(t_session& session, const std::vector<std::string>& files, t_naming naming,
                            std::string& item_text, std::string& base_name);

}  // namespace kelvane
