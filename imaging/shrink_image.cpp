// Shrinking with the aspect ratio kept, to the size of shrink_target.cpp.
// The columns are resampled first (old height to new height), then the rows
// (old width to new width), each byte of a pixel on its own, by the exact area average or the quick whole-pixel
// average of shrink_taps.h. The result is 24-bit with no palette.
#include "imaging/shrink.h"

#include "imaging/expand.h"
#include "imaging/shrink_lanes.h"
#include "imaging/shrink_taps.h"
#include "imaging/shrink_turned_rows.h"
#include "platform/page_block.h"

#include <algorithm>

namespace kelvane {

namespace {

// Sums of one output byte stay below 2^32 when every divisor of the line is
// below 2^24; then the passes sum in 32 bits and divide by multiplying.
bool sums_fit_32_bits(std::uint64_t old_length) { return old_length + 2 < t_divider::small_limit; }

// Bytes of a row summed at a time by the column pass, so that the sums stay
// in the first-level cache.
constexpr std::uint64_t column_chunk = 4096;

// Every column from old height to new height; row k of the output is tap k
// applied to whole stretches of source rows at once.
template <class Sum, class Taps>
void shrink_columns(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stride, std::uint64_t row_bytes,
                    std::uint64_t new_height, Taps& taps)
{
    Sum sums[column_chunk];
    for (std::uint64_t chunk = 0; chunk < row_bytes; chunk += column_chunk) {
        const std::uint64_t bytes = std::min(column_chunk, row_bytes - chunk);
        taps.restart();
        for (std::uint64_t k = 0; k < new_height; ++k) {
            const t_shrink_tap tap = taps.next();
            const std::uint8_t* row = in + stride * tap.first + chunk;
            const auto first_weight = static_cast<Sum>(tap.first_weight);
            for (std::uint64_t i = 0; i < bytes; ++i)
                sums[i] = first_weight * row[i];
            const auto middle_weight = static_cast<Sum>(tap.middle_weight);
            for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
                row += stride;
                for (std::uint64_t i = 0; i < bytes; ++i)
                    sums[i] += middle_weight * row[i];
            }
            if (tap.last_weight != 0) {
                row += stride;
                const auto last_weight = static_cast<Sum>(tap.last_weight);
                for (std::uint64_t i = 0; i < bytes; ++i)
                    sums[i] += last_weight * row[i];
            }
            tap.divider->divide_all(sums, out + stride * k + chunk, bytes);
        }
    }
}

// Output bytes of a row summed at a time by the row pass.
constexpr std::uint64_t row_chunk = 3 * 1024;

// Every row from old width to new width, three bytes a pixel. The sums of a
// stretch of outputs are formed first and divided together when they share
// one divisor (always for the exact average).
template <class Sum, class Taps>
void shrink_rows(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                 std::uint64_t rows, std::uint64_t new_width, Taps& taps)
{
    Sum sums[row_chunk];
    const t_divider* dividers[row_chunk / 3];
    for (std::uint64_t y = 0; y < rows; ++y) {
        taps.restart();
        const std::uint8_t* line = in + in_stride * y;
        std::uint8_t* row = out + out_stride * y;
        for (std::uint64_t chunk = 0; chunk < new_width; chunk += row_chunk / 3) {
            const std::uint64_t pixels = std::min(row_chunk / 3, new_width - chunk);
            bool one_divisor = true;
            for (std::uint64_t k = 0; k < pixels; ++k) {
                const t_shrink_tap tap = taps.next();
                const std::uint8_t* p = line + 3 * tap.first;
                const auto first_weight = static_cast<Sum>(tap.first_weight);
                Sum blue = first_weight * p[0];
                Sum green = first_weight * p[1];
                Sum red = first_weight * p[2];
                const auto middle_weight = static_cast<Sum>(tap.middle_weight);
                for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
                    p += 3;
                    blue += middle_weight * p[0];
                    green += middle_weight * p[1];
                    red += middle_weight * p[2];
                }
                if (tap.last_weight != 0) {
                    p += 3;
                    const auto last_weight = static_cast<Sum>(tap.last_weight);
                    blue += last_weight * p[0];
                    green += last_weight * p[1];
                    red += last_weight * p[2];
                }
                sums[3 * k] = blue;
                sums[3 * k + 1] = green;
                sums[3 * k + 2] = red;
                dividers[k] = tap.divider;
                one_divisor = one_divisor && tap.divider == dividers[0];
            }
            std::uint8_t* target = row + 3 * chunk;
            if (one_divisor) {
                dividers[0]->divide_all(sums, target, 3 * pixels);
                continue;
            }
            for (std::uint64_t k = 0; k < pixels; ++k)
                dividers[k]->divide_all(sums + 3 * k, target + 3 * k, 3);
        }
    }
}

// The last block made becomes the image.
bool finish(t_image& image, const t_shrink_size& target, t_image_block block)
{
    fill_bitmap_header(target.width, target.height, 24, block.header);
    replace_image(image, std::move(block));
    return true;
}

template <class Taps>
void shrink_columns_by(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stride, std::uint64_t width,
                       std::uint64_t old_height, std::uint64_t new_height)
{
    Taps taps(old_height, new_height);
    const t_lane_sums sums = lane_sums_of(taps);
    if (sums != t_lane_sums::none)
        shrink_lanes(in, stride, out, stride, 3 * width, new_height, taps, sums);
    else if (sums_fit_32_bits(old_height))
        shrink_columns<std::uint32_t>(in, out, stride, 3 * width, new_height, taps);
    else
        shrink_columns<std::uint64_t>(in, out, stride, 3 * width, new_height, taps);
}

template <class Taps>
void shrink_rows_by(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                    std::uint64_t rows, std::uint64_t old_width, std::uint64_t new_width)
{
    Taps taps(old_width, new_width);
    const t_lane_sums sums = lane_sums_of(taps);
    if (sums != t_lane_sums::none && old_width <= widest_turned_row) {
        // Without room to turn the rows they are summed one by one.
        t_lane_plan plan;
        const std::uint64_t in_bytes = turned_bytes(old_width);
        auto turned = plan.make(taps, old_width, new_width, plan_lanes, sums)
                          ? platform::PageBlock::allocate(in_bytes + turned_bytes(new_width))
                          : platform::PageBlock();
        if (turned) {
            shrink_turned_rows(in, in_stride, out, out_stride, rows, old_width, new_width, plan, turned.data(),
                               turned.data() + in_bytes);
            return;
        }
    }
    if (sums_fit_32_bits(old_width))
        shrink_rows<std::uint32_t>(in, in_stride, out, out_stride, rows, new_width, taps);
    else
        shrink_rows<std::uint64_t>(in, in_stride, out, out_stride, rows, new_width, taps);
}

// Both passes together, lane_rows output rows at a time: the column pass
// fills a block of rows that the row pass turns and shrinks at once, so the
// rows between the passes stay in cache instead of making a whole image.
template <class Taps>
class t_both_in_lanes {
public:
    t_both_in_lanes(std::uint64_t old_width, std::uint64_t old_height, std::uint64_t new_width,
                    std::uint64_t new_height)
        : columns_(old_height, new_height), rows_(old_width, new_width), column_sums_(lane_sums_of(columns_)),
          row_sums_(lane_sums_of(rows_)), old_width_(old_width), new_width_(new_width), new_height_(new_height)
    {}

    bool fits() const
    {
        return column_sums_ != t_lane_sums::none && row_sums_ != t_lane_sums::none && old_width_ <= widest_turned_row;
    }

    // False when there is no room for the blocks between the passes.
    bool shrink(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride)
    {
        t_lane_plan plan;
        if (!plan.make(rows_, old_width_, new_width_, plan_lanes, row_sums_))
            return false;
        const std::uint64_t block_bytes = lane_rows * in_stride;
        const std::uint64_t turned_in_bytes = turned_bytes(old_width_);
        auto lanes = platform::PageBlock::allocate(block_bytes + turned_in_bytes + turned_bytes(new_width_));
        if (!lanes)
            return false;
        std::uint8_t* block = lanes.data();
        std::uint8_t* turned_in = block + block_bytes;
        for (std::uint64_t first = 0; first < new_height_; first += lane_rows) {
            const std::uint64_t count = std::min(lane_rows, new_height_ - first);
            shrink_lanes(in, in_stride, block, in_stride, 3 * old_width_, count, columns_, column_sums_);
            shrink_turned_rows(block, in_stride, out + out_stride * first, out_stride, count, old_width_, new_width_,
                               plan, turned_in, turned_in + turned_in_bytes);
        }
        return true;
    }

private:
    Taps columns_;
    Taps rows_;
    t_lane_sums column_sums_;
    t_lane_sums row_sums_;
    std::uint64_t old_width_;
    std::uint64_t new_width_;
    std::uint64_t new_height_;
};

// Both passes in lanes into a new block, when the sums fit and there is room.
template <class Taps>
std::optional<t_image_block> shrink_both_by(const std::uint8_t* in, std::uint64_t in_stride, std::uint64_t old_width,
                                            std::uint64_t old_height, const t_shrink_size& target)
{
    const auto new_width = static_cast<std::uint64_t>(target.width);
    const auto new_height = static_cast<std::uint64_t>(target.height);
    t_both_in_lanes<Taps> both(old_width, old_height, new_width, new_height);
    if (!both.fits())
        return std::nullopt;
    auto result = allocate_image_block(bitmap_header_size, target.width, target.height, 24);
    if (result && !both.shrink(in, in_stride, result->pixels, row_stride(target.width, 24)))
        return std::nullopt;
    return result;
}

}  // namespace

bool shrink_image(t_image& image, const t_shrink_options& options)
{
    const std::optional<t_shrink_size> shrunk = shrink_target(image.width, image.height, options);
    return shrunk && shrink_image_to(image, *shrunk, options.quick);
}

bool shrink_image_to(t_image& image, const t_shrink_size& target, bool quick)
{
    if (!image.header || !image.pixels)
        return false;
    switch (image.bit_count) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    default: return false;
    }
    if (target.width < 1 || target.height < 1 || target.width > image.width || target.height > image.height ||
        (target.width == image.width && target.height == image.height))
        return false;
    const auto old_width = static_cast<std::uint64_t>(image.width);
    const auto old_height = static_cast<std::uint64_t>(image.height);
    const std::uint64_t old_stride = row_stride(image.width, 24);

    // The passes read only the pixel bytes of these rows.
    t_rows_24 source(image);
    const std::uint8_t* work = source.rows();
    if (!work)
        return false;

    std::optional<t_image_block> result;
    if (target.height != image.height && target.width != image.width) {
        result = quick ? shrink_both_by<t_quick_taps>(work, old_stride, old_width, old_height, target)
                       : shrink_both_by<t_exact_taps>(work, old_stride, old_width, old_height, target);
        if (result)
            return finish(image, target, std::move(*result));
    }
    if (target.height != image.height) {
        result = allocate_image_block(bitmap_header_size, image.width, target.height, 24);
        if (!result)
            return false;
        const auto new_height = static_cast<std::uint64_t>(target.height);
        if (quick)
            shrink_columns_by<t_quick_taps>(work, result->pixels, old_stride, old_width, old_height, new_height);
        else
            shrink_columns_by<t_exact_taps>(work, result->pixels, old_stride, old_width, old_height, new_height);
        source.release();  // the rest works on the shrunk columns
        work = result->pixels;
    }
    if (target.width != image.width) {
        auto rows = allocate_image_block(bitmap_header_size, target.width, target.height, 24);
        if (!rows)
            return false;
        const std::uint64_t new_stride = row_stride(target.width, 24);
        const auto new_width = static_cast<std::uint64_t>(target.width);
        const auto height = static_cast<std::uint64_t>(target.height);
        if (quick)
            shrink_rows_by<t_quick_taps>(work, old_stride, rows->pixels, new_stride, height, old_width, new_width);
        else
            shrink_rows_by<t_exact_taps>(work, old_stride, rows->pixels, new_stride, height, old_width, new_width);
        result = std::move(rows);
    }
    return finish(image, target, std::move(*result));
}

}  // namespace kelvane
