// Damaged files: every truncation and many in-place changes after the image
// size (with their CRCs made right again, so that they reach the decoder)
// load or fail cleanly;
// the sanitizers watch for reads and writes outside a buffer.
#include "formats/png_chunk.h"
#include "tests/formats/png_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvane {

namespace {

const std::string suite_png = KELVANE_TESTDATA_DIR "/pngsuite/png/";

void refresh_crcs(bytes& file)
{
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = png_get_u32(file.data() + at);
        if (length > file.size() - at - 12)
            return;
        png_put_u32(file.data() + at + 8 + length, png_crc_update(png_crc_start(), file.data() + at + 4, 4 + length));
        at += 12 + std::size_t{length};
    }
}

void load_from(const TempDir& dir, const bytes& file, loaded_png& png)
{
    load_png_file(dir.write("hostile.png", file), png);
}

}  // namespace

TEST(PngHostile, TruncatedAndChangedFilesNeverCrash)
{
    ASSERT_TRUE(std::filesystem::is_directory(suite_png)) << "PngSuite not found at " << suite_png;
    TempDir dir;
    for (const char* name : {"basi0g02", "basn3p04", "basi2c16", "basi6a08", "s07i3p02"}) {
        SCOPED_TRACE(name);
        const bytes original = read_file_bytes(suite_png + name + ".png");
        ASSERT_FALSE(original.empty());
        for (std::size_t length = 0; length < original.size(); ++length) {
            loaded_png png;
            load_from(dir, bytes(original.begin(), original.begin() + length), png);
            EXPECT_FALSE(png.ok) << "cut at " << length;  // IEND is always missing
        }
        std::uint32_t seed = 7;
        for (int round = 0; round < 400; ++round) {
            bytes changed = original;
            for (int k = 0; k < 1 + round % 4; ++k) {
                seed = seed * 1664525 + 1013904223;
                // Width and height stay: a changed size is a valid huge image
                // (the stream ends early), which only costs time.
                std::size_t at = 24 + (seed >> 8) % (changed.size() - 24);
                changed[at] = static_cast<std::uint8_t>(changed[at] ^ (1 + (seed >> 3) % 255));
            }
            refresh_crcs(changed);
            loaded_png png;
            load_from(dir, changed, png);
            if (png.ok) {
                EXPECT_GE(png.image.width, 1);
                EXPECT_GE(png.image.height, 1);
            }
        }
    }
}

}  // namespace kelvane
