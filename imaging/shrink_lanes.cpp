/*
 * Averages bytes with weights over many independent lanes, keeping the running sums in 16 bits.
 * lane_sums_for decides whether a line's divisors and weights allow that, exactly or with an
 * estimated quotient. terms_of turns a tap into a list of offsets and weights, and apply_terms
 * runs the list through passes of up to four terms, the last of which divides and writes the
 * bytes. shrink_lanes builds the terms as it walks the taps, while t_lane_plan stores them once so
 * that shrink can reuse them on block after block.
 */
#include "imaging/shrink_lanes.h"

#include "platform/page_block.h"

#include <algorithm>

namespace kelvane {

namespace {

// Lanes summed at a time, so that the running sums stay in the first-level
// cache.
constexpr std::uint64_t chunk_lanes = 2048;

// Taps of one output at most: 255 × divisor < 2^16 allows a divisor of 257
// and so d / e + 2 = 259 taps; estimated sums allow 64.
constexpr std::uint64_t most_terms = 259;
// Each term of the estimate loses less than 2/256: under one unit by its rounded-down fraction and
// under one by high_half. So 64 terms lose less than a half, and the estimate is at most one too
// low, which corrected makes good.
constexpr std::uint64_t most_estimated_terms = 64;

// Terms added in one pass over the lanes.
constexpr unsigned terms_per_pass = 4;

// Points to the caller's arrays, which carry the sums from one pass to the next.
struct t_sums {
    std::uint16_t* low;  // the sums (modulo 2^16 when estimated)
    std::uint16_t* estimate;  // Σ ⌊byte × 256 × fraction / 2^16⌋, when estimated
};

// The estimated passes use just the divisor; the reciprocal serves the exact ones.
struct t_quotient {
    std::uint16_t divisor;
    std::uint16_t reciprocal;
};

// One factor is widened first, since two 16-bit values near 65535 would overflow int when
// multiplied.
std::uint16_t high_half(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::uint16_t>((std::uint32_t{a} * b) >> 16);
}

// The estimate or one more, by the remainder (below 2^15, so compared as
// signed: 16-bit lanes have no unsigned comparison everywhere).
std::uint8_t corrected(std::uint16_t sum, std::uint16_t estimate, std::uint16_t divisor)
{
    // Cutting to 16 bits cancels any wrap in sum. For a true sum of 100000, a divisor of 1000 and
    // an estimate of 99, sum holds 34464; 34464 − 99000 becomes 1000 modulo 2^16, which reaches
    // the divisor, so the result is 100.
    const auto rest = static_cast<std::int16_t>(sum - estimate * divisor);
    return static_cast<std::uint8_t>(estimate + (rest >= static_cast<std::int16_t>(divisor) ? 1 : 0));
}

// Adds Count terms to the sums of every lane (or starts them); the finishing
// pass writes the quotients. Lanes is the lane count when fixed, else 0.
template <unsigned Count, bool Start, bool Finish, std::uint64_t Lanes>
void exact_pass(const std::uint8_t* base, const t_lane_term* terms, const t_sums& sums, std::uint8_t* __restrict out,
                std::uint64_t lanes, t_quotient quotient)
{
    const std::uint8_t* in[Count];
    std::uint16_t weight[Count];
    for (unsigned c = 0; c < Count; ++c) {
        in[c] = base + terms[c].offset;
        weight[c] = terms[c].weight;
    }
    std::uint16_t* __restrict const low = sums.low;
    // A fixed Lanes overrides the lanes argument and gives the loop a constant length.
    const std::uint64_t count = Lanes != 0 ? Lanes : lanes;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint16_t sum = Start ? 0 : low[i];
        for (unsigned c = 0; c < Count; ++c)
            sum = static_cast<std::uint16_t>(sum + weight[c] * in[c][i]);
        // The finishing pass leaves low as it was, so the next output has to begin with a starting
        // pass.
        if constexpr (Finish)
            out[i] = corrected(sum, high_half(sum, quotient.reciprocal), quotient.divisor);
        else
            low[i] = sum;
    }
}

// Like exact_pass, but it sums the quotient alongside, in 1/256 units, because the byte sum may
// wrap. For a byte of 200 with weight 300 of 1000 and the other bytes zero, fraction is 19660 and
// guess is 15359. Shifted down by 8 that is 59, and corrected finds a remainder of 1000 and gives
// 60.
template <unsigned Count, bool Start, bool Finish, std::uint64_t Lanes>
void estimated_pass(const std::uint8_t* base, const t_lane_term* terms, const t_sums& sums,
                    std::uint8_t* __restrict out, std::uint64_t lanes, t_quotient quotient)
{
    const std::uint8_t* in[Count];
    std::uint16_t weight[Count];
    std::uint16_t fraction[Count];
    for (unsigned c = 0; c < Count; ++c) {
        in[c] = base + terms[c].offset;
        weight[c] = terms[c].weight;
        fraction[c] = terms[c].fraction;
    }
    std::uint16_t* __restrict const low = sums.low;
    std::uint16_t* __restrict const estimate = sums.estimate;
    const std::uint64_t count = Lanes != 0 ? Lanes : lanes;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint16_t sum = Start ? 0 : low[i];
        std::uint16_t guess = Start ? 0 : estimate[i];
        for (unsigned c = 0; c < Count; ++c) {
            const std::uint8_t byte = in[c][i];
            sum = static_cast<std::uint16_t>(sum + weight[c] * byte);
            // The shift by 8 supplies the factor 256 and still fits 16 bits: 255 becomes 65280.
            guess = static_cast<std::uint16_t>(guess + high_half(static_cast<std::uint16_t>(byte << 8), fraction[c]));
        }
        if constexpr (Finish) {
            out[i] = corrected(sum, static_cast<std::uint16_t>(guess >> 8), quotient.divisor);
        } else {
            low[i] = sum;
            estimate[i] = guess;
        }
    }
}

using t_pass = void (*)(const std::uint8_t*, const t_lane_term*, const t_sums&, std::uint8_t*, std::uint64_t,
                        t_quotient);

// The passes by kind, whether they start and finish, fixed lanes, and term
// count − 1.
template <bool Estimated, bool Start, bool Finish, std::uint64_t Lanes>
constexpr t_pass passes[terms_per_pass] = {
    Estimated ? estimated_pass<1, Start, Finish, Lanes> : exact_pass<1, Start, Finish, Lanes>,
    Estimated ? estimated_pass<2, Start, Finish, Lanes> : exact_pass<2, Start, Finish, Lanes>,
    Estimated ? estimated_pass<3, Start, Finish, Lanes> : exact_pass<3, Start, Finish, Lanes>,
    Estimated ? estimated_pass<4, Start, Finish, Lanes> : exact_pass<4, Start, Finish, Lanes>,
};

// count must be from 1 to terms_per_pass, as it picks the table entry count − 1.
template <bool Estimated, std::uint64_t Lanes>
t_pass pass_for(unsigned count, bool start, bool finish)
{
    if (start)
        return finish ? passes<Estimated, true, true, Lanes>[count - 1]
                      : passes<Estimated, true, false, Lanes>[count - 1];
    return finish ? passes<Estimated, false, true, Lanes>[count - 1]
                  : passes<Estimated, false, false, Lanes>[count - 1];
}

// One output over the lanes at base, terms_per_pass terms at a time.
template <bool Estimated, std::uint64_t Lanes>
void apply_terms(const std::uint8_t* base, const t_lane_term* terms, unsigned count, const t_sums& sums,
                 std::uint8_t* out, std::uint64_t lanes, t_quotient quotient)
{
    // Nine terms run as 4, 4 and 1: the first pass starts the sums and the last finishes. Up to
    // four terms do both in one pass and never touch the running sums.
    for (unsigned done = 0; done < count;) {
        const unsigned now = std::min(count - done, terms_per_pass);
        pass_for<Estimated, Lanes>(now, done == 0, done + now == count)(base, terms + done, sums, out, lanes, quotient);
        done += now;
    }
}

// The divisor is cut to 16 bits, which holds for the divisors lane_sums_for accepts, at most 2^14.
t_quotient quotient_of(const t_divider& divider)
{
    return {static_cast<std::uint16_t>(divider.divisor()), divider.reciprocal_16()};
}

// The tap's pixels as terms; returns their count.
unsigned terms_of(const t_shrink_tap& tap, std::uint64_t in_step, bool estimated, t_lane_term* terms)
{
    // The fraction is the weight's share of the divisor in 1/2^16 units. A weight equal to the
    // divisor would give 65536, which does not fit, so lane_sums_for asks for smaller weights.
    auto term = [&](std::uint64_t weight, std::uint64_t position) {
        t_lane_term t;
        t.offset = in_step * position;
        t.weight = static_cast<std::uint16_t>(weight);
        if (estimated)
            t.fraction = static_cast<std::uint16_t>(tap.divider->divide(static_cast<std::uint32_t>(weight << 16)));
        return t;
    };
    unsigned count = 0;
    terms[count++] = term(tap.first_weight, tap.first);
    // Middle pixels share one weight, so the fraction is divided out once and copied, and just the
    // offset changes. With in_step 96 and first 2, the middle offsets are 288, 384 and so on.
    if (tap.middle_count != 0) {
        const t_lane_term middle = term(tap.middle_weight, tap.first + 1);
        for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
            terms[count] = middle;
            terms[count++].offset = in_step * (tap.first + 1 + m);
        }
    }
    // A zero weight adds no term, as its position may lie past the end of the source.
    if (tap.last_weight != 0)
        terms[count++] = term(tap.last_weight, tap.first + 1 + tap.middle_count);
    return count;
}

}  // namespace

// Tries the exact sums first, as they need no second running sum. A largest divisor of 257 still
// passes, since 255 × 257 is 65535; one of 1000 needs the estimate, and one of 20000 gets none.
t_lane_sums lane_sums_for(std::uint64_t largest_divisor, std::uint64_t most_taps, std::uint64_t largest_weight)
{
    if (255 * largest_divisor < (1u << 16) && most_taps <= most_terms)
        return t_lane_sums::exact;
    // An estimate one too low leaves a remainder below twice the divisor, so the limit of 2^14
    // keeps it under 2^15, as the signed comparison in corrected needs.
    if (largest_divisor <= (1u << 14) && most_taps <= most_estimated_terms && largest_weight < largest_divisor)
        return t_lane_sums::estimated;
    return t_lane_sums::none;
}

// Expects sums other than none, which would be handled as exact. The tap may have at most
// most_terms pixels, the size of the terms array.
void shrink_lane_output(const std::uint8_t* in, std::uint64_t in_step, std::uint8_t* out, std::uint64_t lanes,
                        const t_shrink_tap& tap, t_lane_sums sums)
{
    const bool estimated = sums == t_lane_sums::estimated;
    std::uint16_t low[chunk_lanes];
    std::uint16_t estimate[chunk_lanes];
    const t_sums running{low, estimate};
    t_lane_term terms[most_terms];
    const unsigned count = terms_of(tap, in_step, estimated, terms);
    const t_quotient quotient = quotient_of(*tap.divider);
    // The terms hold for the whole output, so a chunk just shifts both pointers. 5000 lanes run as
    // 2048, 2048 and 904.
    for (std::uint64_t chunk = 0; chunk < lanes; chunk += chunk_lanes) {
        const std::uint64_t run = std::min(chunk_lanes, lanes - chunk);
        if (estimated)
            apply_terms<true, 0>(in + chunk, terms, count, running, out + chunk, run, quotient);
        else
            apply_terms<false, 0>(in + chunk, terms, count, running, out + chunk, run, quotient);
    }
}

template <class Taps>
void shrink_lanes(const std::uint8_t* in, std::uint64_t in_step, std::uint8_t* out, std::uint64_t out_step,
                  std::uint64_t lanes, std::uint64_t outputs, Taps& taps, t_lane_sums sums)
{
    // Goes on from where taps stands and does not restart it, so t_both_in_lanes can make its
    // output rows block by block with successive calls.
    for (std::uint64_t k = 0; k < outputs; ++k)
        shrink_lane_output(in, in_step, out + out_step * k, lanes, taps.next(), sums);
}

// The template body is in this file, so each kind of taps used elsewhere needs its own
// instantiation here.
template void shrink_lanes<t_exact_taps>(const std::uint8_t*, std::uint64_t, std::uint8_t*, std::uint64_t,
                                         std::uint64_t, std::uint64_t, t_exact_taps&, t_lane_sums);
template void shrink_lanes<t_quick_taps>(const std::uint8_t*, std::uint64_t, std::uint8_t*, std::uint64_t,
                                         std::uint64_t, std::uint64_t, t_quick_taps&, t_lane_sums);

// Mirroring changes just the offsets: with in_step 16 and 10 source pixels, pixel 2 at offset 32
// moves to 144 − 32 = 112, which is pixel 7. in_step becomes part of the stored offsets, so the
// input given to shrink must have that spacing.
template <class Taps>
bool t_lane_plan::make(Taps& taps, std::uint64_t old_length, std::uint64_t new_length, std::uint64_t in_step,
                       t_lane_sums sums, t_line_direction direction)
{
    // Each source pixel is the first or a middle term of one output, and
    // each output has at most one last term.
    const std::uint64_t most = old_length + new_length;
    const std::uint64_t term_bytes = most * sizeof(t_lane_term);
    // One block holds both arrays, the outputs after room for the most terms possible: 1000 pixels
    // shrunk to 300 reserve 1300 terms.
    block_ = platform::PageBlock::allocate(term_bytes + new_length * sizeof(t_lane_output));
    if (!block_)
        return false;
    terms_ = reinterpret_cast<t_lane_term*>(block_.data());
    outputs_ = reinterpret_cast<t_lane_output*>(block_.data() + term_bytes);
    new_length_ = new_length;
    estimated_ = sums == t_lane_sums::estimated;
    // The taps may have been walked already, and the plan must begin at output 0.
    taps.restart();
    std::uint64_t used = 0;
    for (std::uint64_t k = 0; k < new_length; ++k) {
        const t_shrink_tap tap = taps.next();
        const t_quotient quotient = quotient_of(*tap.divider);
        const unsigned count = terms_of(tap, in_step, estimated_, terms_ + used);
        // The sums are the same whatever order the terms come in.
        if (direction == t_line_direction::mirrored)
            for (unsigned t = 0; t < count; ++t)
                terms_[used + t].offset = in_step * (old_length - 1) - terms_[used + t].offset;
        // Stores where the output's terms begin as an index into terms_, to which shrink adds it.
        outputs_[k] = {static_cast<std::uint32_t>(used), static_cast<std::uint16_t>(count), quotient.divisor,
                       quotient.reciprocal};
        used += count;
    }
    return true;
}

template bool t_lane_plan::make<t_exact_taps>(t_exact_taps&, std::uint64_t, std::uint64_t, std::uint64_t, t_lane_sums,
                                              t_line_direction);
template bool t_lane_plan::make<t_quick_taps>(t_quick_taps&, std::uint64_t, std::uint64_t, std::uint64_t, t_lane_sums,
                                              t_line_direction);

// Needs a make that succeeded. It works on plan_lanes lanes even if fewer carry pixels, so both
// buffers need that many bytes at each position.
void t_lane_plan::shrink(const std::uint8_t* in, std::uint8_t* out, std::uint64_t out_step) const
{
    std::uint16_t low[plan_lanes];
    std::uint16_t estimate[plan_lanes];
    const t_sums running{low, estimate};
    for (std::uint64_t k = 0; k < new_length_; ++k) {
        const t_lane_output& output = outputs_[k];
        const t_lane_term* terms = terms_ + output.first_term;
        const t_quotient quotient{output.divisor, output.reciprocal};
        std::uint8_t* target = out + out_step * k;
        if (estimated_)
            apply_terms<true, plan_lanes>(in, terms, output.terms, running, target, plan_lanes, quotient);
        else
            apply_terms<false, plan_lanes>(in, terms, output.terms, running, target, plan_lanes, quotient);
    }
}

}  // namespace kelvane
