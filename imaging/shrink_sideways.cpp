#include "imaging/shrink_sideways.h"

#include "imaging/orient.h"
#include "imaging/shrink.h"
#include "imaging/shrink_taps.h"
#include "imaging/shrink_turned_rows.h"
#include "records/image_budget.h"

#include <algorithm>

namespace kelvane {

namespace {

// How a picture stored on its side lies: whether the upright picture's
// bottom row is the stored right column (the column pass then reads the
// stored rows mirrored), and whether its left column is the stored top row
// (the stored rows then become its columns from the top down).
struct t_quarter_turn {
    t_line_direction along_rows;
    bool rows_reversed;
};

std::optional<t_quarter_turn> quarter_turn_of(t_orientation orientation)
{
    switch (orientation) {
    case t_orientation::turned_left: return t_quarter_turn{t_line_direction::mirrored, false};
    case t_orientation::turned_right: return t_quarter_turn{t_line_direction::forward, true};
    case t_orientation::transposed: return t_quarter_turn{t_line_direction::mirrored, true};
    case t_orientation::transversed: return t_quarter_turn{t_line_direction::forward, false};
    default: return std::nullopt;
    }
}

template <class Taps>
t_lane_sums row_pass_sums(std::uint64_t old_length, std::uint64_t new_length)
{
    return lane_sums_of(Taps(old_length, new_length));
}

template <class Taps>
void row_pass(const std::uint8_t* in, std::uint64_t stride, std::uint8_t* out, std::uint64_t lanes,
              std::uint64_t old_length, std::uint64_t new_length)
{
    Taps taps(old_length, new_length);
    shrink_lanes(in, stride, out, stride, lanes, new_length, taps, lane_sums_of(taps));
}

}  // namespace

std::optional<t_shrink_sideways> t_shrink_sideways::make(std::int32_t width, std::int32_t height,
                                                         t_orientation orientation, const t_shrink_options& options)
{
    // Upright, the stored width is the height.
    const std::optional<t_shrink_size> target = shrink_target(height, width, options);
    if (!target)
        return std::nullopt;
    return make(width, height, orientation, *target, options.quick);
}

std::optional<t_shrink_sideways> t_shrink_sideways::make(std::int32_t width, std::int32_t height,
                                                         t_orientation orientation, const t_shrink_size& target,
                                                         bool quick)
{
    const std::optional<t_quarter_turn> turn = quarter_turn_of(orientation);
    if (!turn || target.width < 1 || target.height < 1 || target.width >= height || target.height >= width)
        return std::nullopt;
    t_shrink_sideways shrink;
    shrink.width_ = static_cast<std::uint64_t>(width);
    shrink.height_ = static_cast<std::uint64_t>(height);
    shrink.new_width_ = static_cast<std::uint64_t>(target.width);
    shrink.new_height_ = static_cast<std::uint64_t>(target.height);
    shrink.stride_ = row_stride(width, 24);
    shrink.columns_stride_ = row_stride(target.height, 24);
    shrink.quick_ = quick;
    shrink.rows_reversed_ = turn->rows_reversed;
    if (shrink.width_ > widest_turned_row)
        return std::nullopt;
    const t_line_direction along = turn->along_rows;
    const bool planned =
        shrink.quick_ ? plan_turned_rows<t_quick_taps>(shrink.column_pass_, shrink.width_, shrink.new_height_, along)
                      : plan_turned_rows<t_exact_taps>(shrink.column_pass_, shrink.width_, shrink.new_height_, along);
    const t_lane_sums row_sums = shrink.quick_ ? row_pass_sums<t_quick_taps>(shrink.height_, shrink.new_width_)
                                               : row_pass_sums<t_exact_taps>(shrink.height_, shrink.new_width_);
    if (!planned || row_sums == t_lane_sums::none)
        return std::nullopt;

    const std::uint64_t block_bytes = lane_rows * shrink.stride_;
    const std::uint64_t turned_in_bytes = turned_bytes(shrink.width_);
    const std::uint64_t turned_out_bytes = turned_bytes(shrink.new_height_);
    const std::uint64_t work_bytes =
        block_bytes + turned_in_bytes + turned_out_bytes + shrink.height_ * shrink.columns_stride_;
    // The work block, the shrunk columns above all, is the file's largest:
    // it charges a run's budget as a file's first image block does.
    charge_image_budget(work_bytes);
    shrink.work_ = platform::PageBlock::allocate(work_bytes, platform::block_fill::unset);
    // The row pass leaves the shrunk columns crosswise, to be turned.
    auto result = allocate_image(target.height, target.width, 24);
    if (!shrink.work_ || !result)
        return std::nullopt;
    shrink.result_ = std::move(*result);
    shrink.block_ = shrink.work_.data();
    shrink.turned_in_ = shrink.block_ + block_bytes;
    shrink.turned_out_ = shrink.turned_in_ + turned_in_bytes;
    shrink.columns_ = shrink.turned_out_ + turned_out_bytes;
    shrink.next_stored_ = height - 1;
    return shrink;
}

// The row of the shrunk columns that a stored row becomes: the upright
// picture's column from the left.
std::uint64_t t_shrink_sideways::column_at(std::int64_t stored_row) const
{
    const auto row = static_cast<std::uint64_t>(stored_row);
    return rows_reversed_ ? height_ - 1 - row : row;
}

std::uint8_t* t_shrink_sideways::next_row() const { return block_ + stride_ * (column_at(next_stored_) % lane_rows); }

void t_shrink_sideways::row_done()
{
    const std::uint64_t column = column_at(next_stored_);
    const std::uint64_t first = column / lane_rows * lane_rows;
    const std::uint64_t count = std::min(lane_rows, height_ - first);
    if (++filled_ == count) {
        shrink_turned_rows(block_, stride_, columns_ + columns_stride_ * first, columns_stride_, count, width_,
                           new_height_, column_pass_, turned_in_, turned_out_);
        filled_ = 0;
    }
    --next_stored_;
}

bool t_shrink_sideways::finish(t_image& image)
{
    if (quick_)
        row_pass<t_quick_taps>(columns_, columns_stride_, result_.pixels, 3 * new_height_, height_, new_width_);
    else
        row_pass<t_exact_taps>(columns_, columns_stride_, result_.pixels, 3 * new_height_, height_, new_width_);
    work_.reset();
    replace_image(image, std::move(result_));
    // Crosswise: output (x, row) is the upright picture's (row, x).
    return orient_image(image, t_orientation::transversed);
}

}  // namespace kelvane
