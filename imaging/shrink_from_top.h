// Shrinking a 24-bit picture whose rows come one at a time from the top, as
// a decoder gives them, into exactly the image shrink_image makes of the
// whole, or of the whole mirrored or turned half way upright: each output
// row of the column pass is made as soon as the last of its source rows is
// in, and the row pass runs on every lane_rows of those. Only the few
// source rows of one output are ever held.
#pragma once

#include "imaging/shrink.h"
#include "imaging/shrink_lanes.h"
#include "imaging/shrink_taps.h"
#include "platform/page_block.h"
#include "records/image_extras.h"
#include "records/image.h"
#include "imaging/shrink.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace kelvane {

class t_shrink_from_top {
public:
    // The stored picture is width × height and the result is its upright
    // picture's shrink. Nothing when the orientation is not upright,
    // mirrored, upside_down or flipped, when shrink_image would not shrink
    // both sides by these settings in one go, or when there is no memory
    // for the work rows and the result.
    static std::optional<t_shrink_from_top> make(std::int32_t width, std::int32_t height, t_orientation orientation,
                                                 const t_shrink_options& options);
    // The same to a given target, which must shrink both sides.
    static std::optional<t_shrink_from_top> make(std::int32_t width, std::int32_t height, t_orientation orientation,
                                                 const t_shrink_size& target, bool quick);

    // Where the next source row from the top goes: 3 × width bytes of blue,
    // green and red.
    std::uint8_t* next_row() const;
    // That row is written.
    void row_done();
    // Once every source row is done: the shrunk picture.
    t_image_block finish();

private:
    using t_walker = std::variant<t_exact_taps, t_quick_taps>;

    t_shrink_from_top() = default;
    void make_output();
    void aim_at(std::uint64_t output);

    std::uint64_t width_ = 0;
    std::uint64_t new_width_ = 0;
    std::uint64_t new_height_ = 0;
    std::uint64_t stride_ = 0;
    std::uint64_t new_stride_ = 0;
    std::unique_ptr<t_walker> columns_;  // the dividers the taps point to
    platform::PageBlock column_taps_block_;
    t_shrink_tap* column_taps_ = nullptr;  // one per output row, in that block
    t_lane_sums column_sums_ = t_lane_sums::none;
    t_lane_plan rows_;
    platform::PageBlock work_;
    std::uint8_t* band_ = nullptr;  // the current output's source rows, lowest first
    std::uint8_t* unused_ = nullptr;  // a top row no output takes
    std::uint8_t* between_ = nullptr;  // lane_rows rows between the passes
    std::uint8_t* turned_in_ = nullptr;
    std::uint8_t* turned_out_ = nullptr;
    t_image_block result_;
    // Rows counted from the bottom of the upright picture, as the image
    // stores them; they arrive downwards, or upwards when from_bottom_.
    bool from_bottom_ = false;
    std::int64_t arriving_ = 0;
    std::int64_t output_ = 0;  // the output row being gathered
    std::int64_t lowest_ = 0;  // its source rows: lowest_ to highest_
    std::int64_t highest_ = 0;
    bool done_ = false;  // every output row is made
};

}  // namespace kelvane
