// Shrinking many lines at once in 16-bit lanes. Position j of every line is
// `lanes` consecutive bytes at in + j × in_step, one byte per line; output
// position k goes to out + k × out_step. Every output byte is
// ⌊Σ weight × byte / divisor⌋ over the taps of shrink_taps.h, which are the
// same for every line, so the loops run across the lines with fixed weights.
#pragma once

#include "imaging/shrink_taps.h"

#include <cstdint>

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

// The next `outputs` outputs of taps (the caller restarts it for each
// line); sums is not none.
template <class Taps>
void shrink_lanes(const std::uint8_t* in, std::uint64_t in_step, std::uint8_t* out, std::uint64_t out_step,
                  std::uint64_t lanes, std::uint64_t outputs, Taps& taps, t_lane_sums sums);
