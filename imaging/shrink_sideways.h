// Shrinking a picture stored on its side (its EXIF turned left or right,
// transposed or transversed), rows coming one at a time from the top, into
// exactly the image turning it upright and then shrinking it makes. The
// upright picture's columns are the stored rows, so its column pass runs
// along the stored rows, lane_rows of them at a time as they come, into a
// picture of shrunk columns; its row pass runs down that picture at the end,
// and the result is turned upright. The stored picture is never held whole.
#pragma once

#include "imaging/shrink.h"
#include "imaging/shrink_lanes.h"
#include "records/image_extras.h"
#include "records/image.h"
#include "imaging/shrink.h"

#include <cstdint>
#include <optional>

namespace kelvane {

class t_shrink_sideways {
public:
    // Nothing unless the orientation turns the picture a quarter, the
    // settings shrink both sides of the upright picture, the passes can sum
    // in lanes, and there is memory for the work and the result.
    static std::optional<t_shrink_sideways> make(std::int32_t width, std::int32_t height, t_orientation orientation,
                                                 const t_shrink_options& options);
    // The same to a given target of the upright picture, which must shrink
    // both of its sides.
    static std::optional<t_shrink_sideways> make(std::int32_t width, std::int32_t height, t_orientation orientation,
                                                 const t_shrink_size& target, bool quick);

    // Where the next stored row from the top goes: 3 × width bytes of blue,
    // green and red.
    std::uint8_t* next_row() const;
    // That row is written.
    void row_done();
    // Once every stored row is done: the image's block becomes the shrunk
    // upright picture. False when there is no memory to turn it.
    bool finish(t_image& image);

private:
    t_shrink_sideways() = default;
    std::uint64_t column_at(std::int64_t stored_row) const;

    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    std::uint64_t new_width_ = 0;  // of the upright picture
    std::uint64_t new_height_ = 0;
    std::uint64_t stride_ = 0;
    std::uint64_t columns_stride_ = 0;
    bool quick_ = false;
    bool rows_reversed_ = false;  // the upright rows run up the stored rows
    t_lane_plan column_pass_;
    platform::PageBlock work_;
    std::uint8_t* block_ = nullptr;  // lane_rows stored rows
    std::uint8_t* turned_in_ = nullptr;
    std::uint8_t* turned_out_ = nullptr;
    std::uint8_t* columns_ = nullptr;  // stored rows shrunk, one per upright column
    t_image_block result_;
    std::int64_t next_stored_ = 0;  // counted from the bottom
    std::uint64_t filled_ = 0;  // rows in the block
};

}  // namespace kelvane
