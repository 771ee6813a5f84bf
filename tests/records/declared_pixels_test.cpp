// The limit on pixels declared for each byte of a file: its boundaries, the
// pictures small enough never to be refused, frames, and 0 for no limit.
#include "records/declared_pixels.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(DeclaredPixels, RefusedJustPastTheLimitForTheFilesSize)
{
    struct t_case {
        std::int32_t per_byte;
        std::uint64_t file_bytes, width, height, frames;
        bool refused;
    };
    const std::uint64_t floor = pixels_never_too_many;
    const t_case cases[] = {
        {4096, 10000, 4096, 10000, 1, false},  // exactly the limit
        {4096, 10000, 4096, 10001, 1, true},
        {4096, 10000, 2048, 10000, 2, false},  // frames count
        {4096, 10000, 2048, 10000, 3, true},
        {4096, 1, floor, 1, 1, false},  // small pictures never
        {4096, 1, floor + 1, 1, 1, true},
        {4096, 43, 32767, 32767, 1, true},  // the 43-byte GIF
        {0, 43, 32767, 32767, 1, false},  // no limit
        {999999999, 1u << 20, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, true},  // nothing wraps
        {999999999, UINT64_MAX / 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.per_byte << " " << c.file_bytes << " " << c.width << "x" << c.height << "x"
                                        << c.frames);
        t_load_options options;
        options.pixels_per_byte = c.per_byte;
        options.file_bytes = c.file_bytes;
        EXPECT_EQ(declares_too_many_pixels(options, c.width, c.height, c.frames), c.refused);
    }
}

}  // namespace

}  // namespace kelvane
