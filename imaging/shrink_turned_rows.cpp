/*
 * Narrows rows of three-byte pixels with a plan that works on whole lanes. For each block of
 * lane_rows rows, turn_block fills turned_in, plan.shrink works from there into turned_out, and
 * turn_block_back writes the output rows. Every block overwrites both scratch buffers, so calls
 * running at the same time need their own.
 */
#include "imaging/shrink_turned_rows.h"

#include "imaging/transpose_16.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

// Byte j of block row r goes to turned[lane_rows × j + r], for j below
// `bytes`, rounded up to 16 (the bytes past the end are never used).
void turn_block(const std::uint8_t* const* rows, std::uint64_t bytes, std::uint8_t* turned)
{
    for (std::uint64_t group = 0; group < bytes; group += 16)
        for (std::uint64_t half = 0; half < lane_rows; half += 16) {
            t_bytes_16 block[16];
            for (unsigned i = 0; i < 16; ++i) {
                const std::uint8_t* in = rows[half + i] + group;
                // A full load in the last group could read past the row's end. With 30 bytes,
                // group 16 copies the remaining 14 and leaves two zeros.
                if (group + 16 <= bytes) {
                    block[i] = load_16(in);
                } else {
                    std::uint8_t tail[16] = {};
                    std::memcpy(tail, in, bytes - group);
                    block[i] = load_16(tail);
                }
            }
            transpose_16(block);
            for (unsigned j = 0; j < 16; ++j)
                store_16(turned + lane_rows * (group + j) + half, block[j]);
        }
}

// The reverse for the first `rows` block rows, `bytes` bytes each.
void turn_block_back(const std::uint8_t* turned, std::uint64_t bytes, std::uint8_t* out, std::uint64_t stride,
                     std::uint64_t rows)
{
    for (std::uint64_t group = 0; group < bytes; group += 16)
        for (std::uint64_t half = 0; half < rows; half += 16) {
            t_bytes_16 block[16];
            for (unsigned j = 0; j < 16; ++j)
                block[j] = load_16(turned + lane_rows * (group + j) + half);
            transpose_16(block);
            const std::uint64_t count = std::min<std::uint64_t>(16, bytes - group);
            // A short block stops inside a group of 16: for 20 rows, half 16 stores only r 0 to 3.
            for (unsigned r = 0; r < 16 && half + r < rows; ++r) {
                std::uint8_t* target = out + stride * (half + r) + group;
                // A full store here would run past the row's new width, into memory that may
                // belong to the next row.
                if (count == 16)
                    store_16(target, block[r]);
                else
                    std::memcpy(target, &block[r], count);
            }
        }
}

}  // namespace

void shrink_turned_rows(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                        std::uint64_t rows, std::uint64_t old_width, std::uint64_t new_width, const t_lane_plan& plan,
                        std::uint8_t* turned_in, std::uint8_t* turned_out)
{
    const std::uint8_t* block_rows[lane_rows];
    for (std::uint64_t first = 0; first < rows; first += lane_rows) {
        // The loop condition keeps rows - first above zero, so count - 1 cannot wrap.
        const std::uint64_t count = std::min(lane_rows, rows - first);
        // A short last block repeats its last row; those lanes are dropped.
        for (std::uint64_t r = 0; r < lane_rows; ++r)
            block_rows[r] = in + in_stride * (first + std::min(r, count - 1));
        turn_block(block_rows, 3 * old_width, turned_in);
        // The plan runs over all plan_lanes even for a short block, so every lane of turned_in
        // must have been filled.
        plan.shrink(turned_in, turned_out, plan_lanes);
        turn_block_back(turned_out, 3 * new_width, out + out_stride * first, out_stride, count);
    }
}

}  // namespace kelvane
