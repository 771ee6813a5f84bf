// Where a run stands while it goes through the list: which row comes next,
// how many files it has taken up and how many of them failed. The settings
// record never holds any of it.
#pragma once

#include <cstdint>

namespace kelvane {

// A sharded run converts only the ticked rows of its shard: index from 0,
// of count.
struct t_shard {
    std::uint32_t index = 0;
    std::uint32_t count = 1;
};

struct t_run_state {
    std::int32_t next_item = 0;  // the next of the request's files
    std::int32_t ticked_count = 0;  // files the run converts
    std::int32_t done_count = 0;  // files taken up, converted or not
    // Outputs beyond the first of the files converted frame by frame
    // (Frames): each is taken up as a file of its own.
    std::int32_t extra_frames = 0;
    // The ticked rows passed to other shards, so that numbered names keep
    // their place in the whole list.
    std::int32_t other_shard_rows = 0;
    std::int32_t failure_count = 0;
    t_shard shard;
};

}  // namespace kelvane
