/*
 * Column-averages source rows as they arrive and row-averages the results in groups, so both
 * passes finish as the last needed row comes in. make works out the column taps and the row plan
 * and divides one work block into the buffers. The caller then alternates next_row and row_done,
 * once for each source row. When the current output has its last source row, row_done has
 * make_output write it to between_, pass a full group to shrink_turned_rows, and aim the band at
 * the next output. finish then hands over the image.
 */
#include "imaging/shrink_from_top.h"

#include "imaging/shrink_turned_rows.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

// Source rows the tap reads; a last weight of 0 means there is no last row. Two middle rows and a
// nonzero last weight give 4.
std::uint64_t span_of(const t_shrink_tap& tap) { return 1 + tap.middle_count + (tap.last_weight != 0 ? 1 : 0); }

}  // namespace

std::optional<t_shrink_from_top> t_shrink_from_top::make(std::int32_t width, std::int32_t height,
                                                         t_orientation orientation, const t_shrink_options& options)
{
    const std::optional<t_shrink_size> target = shrink_target(width, height, options);
    if (!target)
        return std::nullopt;
    return make(width, height, orientation, *target, options.quick);
}

std::optional<t_shrink_from_top> t_shrink_from_top::make(std::int32_t width, std::int32_t height,
                                                         t_orientation orientation, const t_shrink_size& target,
                                                         bool quick)
{
    // Mirrored along the rows, or across them: the upright rows then come
    // from the bottom up.
    t_line_direction along = t_line_direction::forward;
    bool from_bottom = false;
    switch (orientation) {
    case t_orientation::upright: break;
    case t_orientation::mirrored: along = t_line_direction::mirrored; break;
    case t_orientation::upside_down:
        along = t_line_direction::mirrored;
        from_bottom = true;
        break;
    case t_orientation::flipped: from_bottom = true; break;
    default: return std::nullopt;
    }
    // Equal sizes are refused too, because both passes run here, whereas shrink_image_to lets one
    // side stay.
    if (target.width < 1 || target.height < 1 || target.width >= width || target.height >= height)
        return std::nullopt;
    t_shrink_from_top shrink;
    shrink.width_ = static_cast<std::uint64_t>(width);
    shrink.new_width_ = static_cast<std::uint64_t>(target.width);
    shrink.new_height_ = static_cast<std::uint64_t>(target.height);
    shrink.stride_ = row_stride(width, 24);
    shrink.new_stride_ = row_stride(target.width, 24);
    const auto old_height = static_cast<std::uint64_t>(height);

    // There is no row-by-row fallback here as in shrink_rows_by, so a wider picture is refused.
    if (shrink.width_ > widest_turned_row)
        return std::nullopt;
    const bool rows_planned =
        quick ? plan_turned_rows<t_quick_taps>(shrink.rows_, shrink.width_, shrink.new_width_, along)
              : plan_turned_rows<t_exact_taps>(shrink.rows_, shrink.width_, shrink.new_width_, along);
    if (!rows_planned)
        return std::nullopt;

    // Kept on the heap so that the dividers stay in place when the finished object is moved out to
    // the caller.
    shrink.columns_ =
        quick ? std::make_unique<t_walker>(std::in_place_type<t_quick_taps>, old_height, shrink.new_height_)
              : std::make_unique<t_walker>(std::in_place_type<t_exact_taps>, old_height, shrink.new_height_);
    shrink.column_sums_ = std::visit([](const auto& columns) { return lane_sums_of(columns); }, *shrink.columns_);
    shrink.column_taps_block_ = platform::PageBlock::allocate(shrink.new_height_ * sizeof(t_shrink_tap));
    if (shrink.column_sums_ == t_lane_sums::none || !shrink.column_taps_block_)
        return std::nullopt;
    shrink.column_taps_ = reinterpret_cast<t_shrink_tap*>(shrink.column_taps_block_.data());
    std::uint64_t widest_span = 0;
    // The walker gives taps from output 0 upwards, but rows arriving downwards need them last to
    // first, so all are stored.
    for (std::uint64_t k = 0; k < shrink.new_height_; ++k) {
        shrink.column_taps_[k] = std::visit([](auto& columns) { return columns.next(); }, *shrink.columns_);
        widest_span = std::max(widest_span, span_of(shrink.column_taps_[k]));
    }

    // Room for the widest tap, so the band fits whichever output is aimed at.
    const std::uint64_t band_bytes = widest_span * shrink.stride_;
    const std::uint64_t between_bytes = lane_rows * shrink.stride_;
    const std::uint64_t turned_in_bytes = turned_bytes(shrink.width_);
    shrink.work_ = platform::PageBlock::allocate(band_bytes + shrink.stride_ + between_bytes + turned_in_bytes +
                                                     turned_bytes(shrink.new_width_),
                                                 platform::block_fill::unset);
    auto result = allocate_image(target.width, target.height, 24);
    if (!shrink.work_ || !result)
        return std::nullopt;
    shrink.result_ = std::move(*result);
    shrink.band_ = shrink.work_.data();
    shrink.unused_ = shrink.band_ + band_bytes;
    shrink.between_ = shrink.unused_ + shrink.stride_;
    shrink.turned_in_ = shrink.between_ + between_bytes;
    shrink.turned_out_ = shrink.turned_in_ + turned_in_bytes;
    shrink.from_bottom_ = from_bottom;
    shrink.arriving_ = from_bottom ? 0 : height - 1;
    shrink.aim_at(from_bottom ? 0 : shrink.new_height_ - 1);
    return shrink;
}

void t_shrink_from_top::aim_at(std::uint64_t output)
{
    const t_shrink_tap& tap = column_taps_[output];
    output_ = static_cast<std::int64_t>(output);
    lowest_ = static_cast<std::int64_t>(tap.first);
    highest_ = lowest_ + static_cast<std::int64_t>(span_of(tap)) - 1;
}

// The place is counted from lowest_: with lowest_ 5, row 7 goes to the third band row.
std::uint8_t* t_shrink_from_top::next_row() const
{
    // The quick average may leave the top rows to no output.
    if (done_ || arriving_ > highest_)
        return unused_;
    return band_ + stride_ * static_cast<std::uint64_t>(arriving_ - lowest_);
}

void t_shrink_from_top::row_done()
{
    // Downwards the output's last row to arrive is lowest_, upwards it is highest_. The test comes
    // before the step, while arriving_ still names the row just written.
    if (!done_ && arriving_ == (from_bottom_ ? highest_ : lowest_))
        make_output();
    arriving_ += from_bottom_ ? 1 : -1;
}

void t_shrink_from_top::make_output()
{
    const auto k = static_cast<std::uint64_t>(output_);
    // Rounds k down to the start of its group: were lane_rows 16, output 37 would be row 5 of the
    // group at 32.
    const std::uint64_t group = k / lane_rows * lane_rows;
    t_shrink_tap tap = column_taps_[k];
    // The band starts at the tap's first source row, so the copy of the tap counts from there.
    tap.first = 0;
    shrink_lane_output(band_, stride_, between_ + stride_ * (k - group), 3 * width_, tap, column_sums_);
    const std::uint64_t count = std::min(lane_rows, new_height_ - group);
    if (k == (from_bottom_ ? group + count - 1 : group))
        shrink_turned_rows(between_, stride_, result_.pixels + new_stride_ * group, new_stride_, count, width_,
                           new_width_, rows_, turned_in_, turned_out_);
    // Returns before aim_at, which would otherwise be asked for an output outside the taps.
    if (k == (from_bottom_ ? new_height_ - 1 : 0)) {
        done_ = true;
        return;
    }
    // The exact average shares a boundary row between neighbouring outputs.
    const std::int64_t shared = from_bottom_ ? highest_ : lowest_;
    // Saved because aim_at overwrites lowest_, and the shared row still lies at its old place.
    // Going from rows 5 to 7 to rows 2 to 5, row 5 moves from band row 0 to band row 3.
    const std::int64_t old_lowest = lowest_;
    aim_at(from_bottom_ ? k + 1 : k - 1);
    if (shared >= lowest_ && shared <= highest_)
        std::memmove(band_ + stride_ * static_cast<std::uint64_t>(shared - lowest_),
                     band_ + stride_ * static_cast<std::uint64_t>(shared - old_lowest), 3 * width_);
}

// Moves the image out, so it can be taken once.
t_image_block t_shrink_from_top::finish() { return std::move(result_); }

}  // namespace kelvane
