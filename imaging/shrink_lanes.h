// Shrinking many lines at once in 16-bit lanes. Position j of every line is
// `lanes` consecutive bytes at in + j × in_step, one byte per line; output
// position k goes to out + k × out_step. Every output byte is
// ⌊Σ weight × byte / divisor⌋ over the taps of shrink_taps.h, which are the
// same for every line, so the loops run across the lines with fixed weights.
#pragma once

#include "imaging/shrink_taps.h"
#include "platform/page_block.h"

#include <cstdint>

namespace kelvane {

// How the sums of a line's outputs are kept in 16 bits:
// - exact: 255 × divisor < 2^16, so the sums themselves; sum × ⌊2^16 /
//   divisor⌋ / 2^16 falls short of the quotient by less than 1.
// - estimated: the sum modulo 2^16 beside an estimate of the quotient from
//   16-bit fractions ⌊weight × 2^16 / divisor⌋, which falls short by less
//   than taps × (1/256 + 255/2^16) < 1. Needs every weight below the divisor.
// Either way the estimate is the quotient or one less, and the remainder
// sum − estimate × divisor, below 2 × divisor ≤ 2^15, tells which.
// - none: neither fits; the caller sums in 32 or 64 bits.
enum class t_lane_sums { none, exact, estimated };

t_lane_sums lane_sums_for(std::uint64_t largest_divisor, std::uint64_t most_taps, std::uint64_t largest_weight);

template <class Taps>
t_lane_sums lane_sums_of(const Taps& taps)
{
    return lane_sums_for(taps.largest_divisor(), taps.most_taps(), taps.largest_weight());
}

// One output: the tap's pixels from position tap.first on; sums is not
// none and fits the tap.
void shrink_lane_output(const std::uint8_t* in, std::uint64_t in_step, std::uint8_t* out, std::uint64_t lanes,
                        const t_shrink_tap& tap, t_lane_sums sums);

// The next `outputs` outputs of taps (the caller restarts it for each
// line); sums is not none.
template <class Taps>
void shrink_lanes(const std::uint8_t* in, std::uint64_t in_step, std::uint8_t* out, std::uint64_t out_step,
                  std::uint64_t lanes, std::uint64_t outputs, Taps& taps, t_lane_sums sums);

// Lanes of every block a plan shrinks: 32 rows side by side, 3 bytes a pixel.
constexpr std::uint64_t plan_lanes = 96;

struct t_lane_term {
    std::uint64_t offset = 0;  // in_step × position
    std::uint16_t weight = 0;
    std::uint16_t fraction = 0;  // ⌊weight × 2^16 / divisor⌋, for estimated sums
};

struct t_lane_output {
    std::uint32_t first_term = 0;
    std::uint16_t terms = 0;
    std::uint16_t divisor = 0;
    std::uint16_t reciprocal = 0;  // ⌊2^16 / divisor⌋
};

enum class t_line_direction { forward, mirrored };

// A whole line's taps turned into terms once, for shrinking many blocks of
// plan_lanes lanes the same way.
class t_lane_plan {
public:
    t_lane_plan() = default;

    // False when there is no memory for the plan. sums is not none.
    // Mirrored: the line is read from its far end, position p of the taps
    // being position old_length − 1 − p of the lanes.
    template <class Taps>
    bool make(Taps& taps, std::uint64_t old_length, std::uint64_t new_length, std::uint64_t in_step, t_lane_sums sums,
              t_line_direction direction = t_line_direction::forward);

    void shrink(const std::uint8_t* in, std::uint8_t* out, std::uint64_t out_step) const;

private:
    platform::PageBlock block_;
    t_lane_term* terms_ = nullptr;
    t_lane_output* outputs_ = nullptr;
    std::uint64_t new_length_ = 0;
    bool estimated_ = false;
};

}  // namespace kelvane
