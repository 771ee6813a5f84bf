#include "imaging/shrink_lanes.h"

#include <algorithm>

namespace {

// Lanes summed at a time, so that the running sums stay in the first-level
// cache.
constexpr std::uint64_t chunk_lanes = 2048;

// Taps of one output at most: 255 × divisor < 2^16 allows a divisor of 257
// and so d / e + 2 = 259 taps; estimated sums allow 64.
constexpr std::uint64_t most_terms = 259;
constexpr std::uint64_t most_estimated_terms = 64;

// Terms added in one pass over the lanes.
constexpr unsigned terms_per_pass = 4;

struct t_term {
    const std::uint8_t* in = nullptr;
    std::uint16_t weight = 0;
    std::uint16_t fraction = 0;  // ⌊weight × 2^16 / divisor⌋, for estimated sums
};

struct t_sums {
    std::uint16_t* low;       // the sums (modulo 2^16 when estimated)
    std::uint16_t* estimate;  // Σ ⌊byte × 256 × fraction / 2^16⌋, when estimated
};

std::uint16_t high_half(std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>((std::uint32_t{a} * b) >> 16); }

// The estimate or one more, by the remainder (below 2^15, so compared as
// signed: 16-bit lanes have no unsigned comparison everywhere).
std::uint8_t corrected(std::uint16_t sum, std::uint16_t estimate, std::uint16_t divisor)
{
    const auto rest = static_cast<std::int16_t>(sum - estimate * divisor);
    return static_cast<std::uint8_t>(estimate + (rest >= static_cast<std::int16_t>(divisor) ? 1 : 0));
}

// Adds Count terms to the sums of every lane (or starts them); the finishing
// pass writes the quotients.
template <unsigned Count, bool Start, bool Finish>
void exact_pass(const t_term* terms, std::uint64_t offset, const t_sums& sums, std::uint8_t* out, std::uint64_t lanes,
                const t_divider& divider)
{
    const std::uint8_t* in[Count];
    std::uint16_t weight[Count];
    for (unsigned c = 0; c < Count; ++c) {
        in[c] = terms[c].in + offset;
        weight[c] = terms[c].weight;
    }
    const auto divisor = static_cast<std::uint16_t>(divider.divisor());
    const std::uint16_t reciprocal = divider.reciprocal_16();
    std::uint16_t* const low = sums.low;
    for (std::uint64_t i = 0; i < lanes; ++i) {
        std::uint16_t sum = Start ? 0 : low[i];
        for (unsigned c = 0; c < Count; ++c)
            sum = static_cast<std::uint16_t>(sum + weight[c] * in[c][i]);
        if constexpr (Finish)
            out[i] = corrected(sum, high_half(sum, reciprocal), divisor);
        else
            low[i] = sum;
    }
}

template <unsigned Count, bool Start, bool Finish>
void estimated_pass(const t_term* terms, std::uint64_t offset, const t_sums& sums, std::uint8_t* out,
                    std::uint64_t lanes, const t_divider& divider)
{
    const std::uint8_t* in[Count];
    std::uint16_t weight[Count];
    std::uint16_t fraction[Count];
    for (unsigned c = 0; c < Count; ++c) {
        in[c] = terms[c].in + offset;
        weight[c] = terms[c].weight;
        fraction[c] = terms[c].fraction;
    }
    const auto divisor = static_cast<std::uint16_t>(divider.divisor());
    std::uint16_t* const low = sums.low;
    std::uint16_t* const estimate = sums.estimate;
    for (std::uint64_t i = 0; i < lanes; ++i) {
        std::uint16_t sum = Start ? 0 : low[i];
        std::uint16_t guess = Start ? 0 : estimate[i];
        for (unsigned c = 0; c < Count; ++c) {
            const std::uint8_t byte = in[c][i];
            sum = static_cast<std::uint16_t>(sum + weight[c] * byte);
            guess = static_cast<std::uint16_t>(guess + high_half(static_cast<std::uint16_t>(byte << 8), fraction[c]));
        }
        if constexpr (Finish) {
            out[i] = corrected(sum, static_cast<std::uint16_t>(guess >> 8), divisor);
        } else {
            low[i] = sum;
            estimate[i] = guess;
        }
    }
}

using t_pass = void (*)(const t_term*, std::uint64_t, const t_sums&, std::uint8_t*, std::uint64_t, const t_divider&);

// The passes by kind, whether they start and finish, and term count − 1.
template <bool Estimated, bool Start, bool Finish>
constexpr t_pass passes[terms_per_pass] = {
    Estimated ? estimated_pass<1, Start, Finish> : exact_pass<1, Start, Finish>,
    Estimated ? estimated_pass<2, Start, Finish> : exact_pass<2, Start, Finish>,
    Estimated ? estimated_pass<3, Start, Finish> : exact_pass<3, Start, Finish>,
    Estimated ? estimated_pass<4, Start, Finish> : exact_pass<4, Start, Finish>,
};

template <bool Estimated>
t_pass pass_for(unsigned count, bool start, bool finish)
{
    if (start)
        return finish ? passes<Estimated, true, true>[count - 1] : passes<Estimated, true, false>[count - 1];
    return finish ? passes<Estimated, false, true>[count - 1] : passes<Estimated, false, false>[count - 1];
}

// One output over the lanes from offset on, terms_per_pass terms at a time.
template <bool Estimated>
void apply_terms(const t_term* terms, unsigned count, std::uint64_t offset, const t_sums& sums, std::uint8_t* out,
                 std::uint64_t lanes, const t_divider& divider)
{
    for (unsigned done = 0; done < count;) {
        const unsigned now = std::min(count - done, terms_per_pass);
        pass_for<Estimated>(now, done == 0, done + now == count)(terms + done, offset, sums, out, lanes, divider);
        done += now;
    }
}

// The tap's pixels as terms, at lane offset `in` of position 0.
unsigned terms_of(const t_shrink_tap& tap, const std::uint8_t* in, std::uint64_t in_step, bool estimated,
                  t_term* terms)
{
    auto term = [&](std::uint64_t weight) {
        t_term t;
        t.weight = static_cast<std::uint16_t>(weight);
        if (estimated)
            t.fraction = static_cast<std::uint16_t>(tap.divider->divide(static_cast<std::uint32_t>(weight << 16)));
        return t;
    };
    unsigned count = 0;
    const std::uint8_t* position = in + in_step * tap.first;
    terms[count] = term(tap.first_weight);
    terms[count++].in = position;
    const t_term middle = term(tap.middle_weight);
    for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
        position += in_step;
        terms[count] = middle;
        terms[count++].in = position;
    }
    if (tap.last_weight != 0) {
        terms[count] = term(tap.last_weight);
        terms[count++].in = position + in_step;
    }
    return count;
}

}  // namespace

t_lane_sums lane_sums_for(std::uint64_t largest_divisor, std::uint64_t most_taps, std::uint64_t largest_weight)
{
    if (255 * largest_divisor < (1u << 16) && most_taps <= most_terms)
        return t_lane_sums::exact;
    if (largest_divisor <= (1u << 14) && most_taps <= most_estimated_terms && largest_weight < largest_divisor)
        return t_lane_sums::estimated;
    return t_lane_sums::none;
}

template <class Taps>
void shrink_lanes(const std::uint8_t* in, std::uint64_t in_step, std::uint8_t* out, std::uint64_t out_step,
                  std::uint64_t lanes, std::uint64_t outputs, Taps& taps, t_lane_sums sums)
{
    const bool estimated = sums == t_lane_sums::estimated;
    std::uint16_t low[chunk_lanes];
    std::uint16_t estimate[chunk_lanes];
    const t_sums running{low, estimate};
    t_term terms[most_terms];
    for (std::uint64_t k = 0; k < outputs; ++k) {
        const t_shrink_tap tap = taps.next();
        const unsigned term_count = terms_of(tap, in, in_step, estimated, terms);
        for (std::uint64_t chunk = 0; chunk < lanes; chunk += chunk_lanes) {
            const std::uint64_t count = std::min(chunk_lanes, lanes - chunk);
            std::uint8_t* target = out + out_step * k + chunk;
            if (estimated)
                apply_terms<true>(terms, term_count, chunk, running, target, count, *tap.divider);
            else
                apply_terms<false>(terms, term_count, chunk, running, target, count, *tap.divider);
        }
    }
}

template void shrink_lanes<t_exact_taps>(const std::uint8_t*, std::uint64_t, std::uint8_t*, std::uint64_t,
                                         std::uint64_t, std::uint64_t, t_exact_taps&, t_lane_sums);
template void shrink_lanes<t_quick_taps>(const std::uint8_t*, std::uint64_t, std::uint8_t*, std::uint64_t,
                                         std::uint64_t, std::uint64_t, t_quick_taps&, t_lane_sums);
