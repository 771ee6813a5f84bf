/*
 * Filters one PNG row all four ways from the raw row and the row above, scores the raw row and the
 * four results, and returns the type of the winner. The candidates stay in the caller's buffers,
 * each with its type byte in front, so the chosen row is ready to use. Bytes without a left
 * neighbour are filtered in a loop of their own.
 */
#include "formats/png_filter_choice.h"

#include <algorithm>
#include <cstdlib>

namespace kelvane {

namespace {

// Counts i = 1 .. n − 1 with c[i] = c[i − 1] and c[i] + offset (mod 256) at
// most span: the histogram sum of the scoring without the histogram.
std::uint32_t score(const std::uint8_t* c, std::uint64_t n, std::uint8_t offset, std::uint8_t span)
{
    std::uint32_t total = 0;
    // Adding offset lets one unsigned comparison test a range that wraps: with offset 3 and span
    // 6, 253 becomes 0 and 3 becomes 6, but 4 becomes 7 and fails.
    for (std::uint64_t i = 1; i < n; ++i)
        total += (c[i] == c[i - 1]) & (static_cast<std::uint8_t>(c[i] + offset) <= span);
    return total;
}

// The predictor written so that the loop below vectorises.
inline int paeth_predictor(int a, int b, int c)
{
    // With p = a + b − c, |p − a| reduces to |b − c|. For a = 10, b = 20, c = 12 the distances are
    // 8, 2 and 6, so b is taken.
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    int b_or_c = pb <= pc ? b : c;
    return ((pa <= pb) & (pa <= pc)) ? a : b_or_c;
}

}  // namespace

int png_choose_filter(std::uint8_t* const rows[5], const std::uint8_t* prior, std::uint64_t length,
                      std::uint32_t distance)
{
    const std::uint8_t* raw = rows[0];
    std::uint8_t* sub = rows[1];
    std::uint8_t* up = rows[2];
    std::uint8_t* average = rows[3];
    std::uint8_t* paeth = rows[4];
    sub[0] = 1;
    up[0] = 2;
    average[0] = 3;
    paeth[0] = 4;
    // The cap covers rows shorter than one pixel. With a = c = 0 the Paeth predictor yields b,
    // hence the same formula as Up.
    std::uint64_t lead = std::min<std::uint64_t>(std::uint64_t{distance} + 1, length);
    for (std::uint64_t i = 1; i < lead; ++i) {  // a = c = 0
        sub[i] = raw[i];
        up[i] = static_cast<std::uint8_t>(raw[i] - prior[i]);
        average[i] = static_cast<std::uint8_t>(raw[i] - (prior[i] >> 1));
        paeth[i] = static_cast<std::uint8_t>(raw[i] - prior[i]);
    }
    const std::uint8_t* left = raw - distance;
    const std::uint8_t* upper_left = prior - distance;
    for (std::uint64_t i = lead; i < length; ++i) {
        int x = raw[i], a = left[i], b = prior[i], c = upper_left[i];
        sub[i] = static_cast<std::uint8_t>(x - a);
        up[i] = static_cast<std::uint8_t>(x - b);
        average[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
        paeth[i] = static_cast<std::uint8_t>(x - paeth_predictor(a, b, c));
    }
    std::uint32_t none_score = score(raw, length, 3, 6);
    std::uint32_t sub_score = score(sub, length, 2, 5);
    std::uint32_t up_score = score(up, length, 3, 6);
    std::uint32_t average_score = score(average, length, 3, 6);
    std::uint32_t paeth_score = score(paeth, length, 3, 6);
    if (paeth_score > average_score && paeth_score > up_score && paeth_score > sub_score && paeth_score > none_score)
        return 4;
    if (average_score > up_score && average_score > sub_score && average_score > none_score)
        return 3;
    if (up_score > sub_score && up_score > none_score)
        return 2;
    if (sub_score > none_score)
        return 1;
    return 0;
}

}  // namespace kelvane
