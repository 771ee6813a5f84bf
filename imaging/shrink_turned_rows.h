// The row pass of shrinking in lanes: rows taken lane_rows at a time and
// turned so that byte j of every row of the block lies together (lane_rows
// bytes), which makes pixel x a run of 3 × lane_rows bytes; the block is
// shrunk like columns and turned back.
#pragma once

#include "imaging/shrink_lanes.h"

#include <cstdint>

namespace kelvane {

constexpr std::uint64_t lane_rows = plan_lanes / 3;
static_assert(lane_rows % 16 == 0);

// Rows up to this width are turned; the two turned blocks then stay within
// a few megabytes.
constexpr std::uint64_t widest_turned_row = std::uint64_t{1} << 16;

// Bytes of a turned block of rows `width` pixels wide.
inline std::uint64_t turned_bytes(std::uint64_t width) { return (3 * width + 15) / 16 * 16 * lane_rows; }

// A plan for the turned rows from old_length to new_length by Taps; false
// when its sums do not fit the lanes or there is no memory for it.
template <class Taps>
bool plan_turned_rows(t_lane_plan& plan, std::uint64_t old_length, std::uint64_t new_length, t_line_direction direction)
{
    Taps taps(old_length, new_length);
    const t_lane_sums sums = lane_sums_of(taps);
    return sums != t_lane_sums::none && plan.make(taps, old_length, new_length, plan_lanes, sums, direction);
}

// Rows old width to new width by the plan, `rows` of them from in to out;
// turned_in and turned_out hold turned_bytes of the old and the new width.
void shrink_turned_rows(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                        std::uint64_t rows, std::uint64_t old_width, std::uint64_t new_width, const t_lane_plan& plan,
                        std::uint8_t* turned_in, std::uint8_t* turned_out);

}  // namespace kelvane
