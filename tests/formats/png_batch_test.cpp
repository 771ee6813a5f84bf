// A folder with a PNG converted by kelvane-batch to BMP and back to PNG.
#include "formats/png.h"
#include "tests/formats/png_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace kelvane {

namespace {

// Gives the exit status of the program, or -1 when it did not exit normally, for example when a
// signal ended it. Arguments pass through the shell, so callers quote their paths.
int run_batch(const TempDir& dir, const std::string& arguments)
{
    std::string command = std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch --settings '" +
                          dir.file("kelvane.ini") + "' " + arguments + " > /dev/null 2>&1";
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

TEST(PngBatch, PngFolderConvertsToBmpAndBack)
{
    TempDir dir;
    for (const char* folder : {"in", "bmp", "png"})
        std::filesystem::create_directory(dir.file(folder));
    // A 24-bit RGB picture with a filter per row, and a 4-bit palette one.
    bytes rgb_rows, palette_rows;
    for (int y = 0; y < 5; ++y) {
        // Five rows take the filter types 0 to 4 once each; the 21 bytes after the filter byte are
        // 7 pixels of 3 bytes.
        rgb_rows.push_back(static_cast<std::uint8_t>(y % 5));
        for (int x = 0; x < 21; ++x)
            rgb_rows.push_back(static_cast<std::uint8_t>(x * 11 + y * 3));
        // Filter None, then five 4-bit indexes in three bytes; the low half of 0x70 is padding.
        palette_rows.insert(palette_rows.end(), {0, static_cast<std::uint8_t>(0x12 * y), 0x35, 0x70});
    }
    dir.write("in/photo.png", png_file{}.ihdr(7, 5, 8, 2).idat(rgb_rows).iend().data);
    bytes palette(3 * 8);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(30 * i);
    dir.write("in/icon.png", png_file{}.ihdr(5, 5, 4, 3).chunk("PLTE", palette).idat(palette_rows).iend().data);

    ASSERT_EQ(run_batch(dir, "'" + dir.file("in") + "' '" + dir.file("bmp") + "'"), 0);
    ASSERT_TRUE(std::filesystem::exists(dir.file("bmp/photo.bmp")));
    ASSERT_TRUE(std::filesystem::exists(dir.file("bmp/icon.bmp")));
    ASSERT_EQ(run_batch(dir, "--set OFmt=1 --set Interlace=1 --set Comment=1 --comment 'made here' '" +
                                 dir.file("bmp") + "' '" + dir.file("png") + "'"),
              0);
    // Both pictures must survive the two conversions with depth, width and pixel colours
    // unchanged.
    for (const char* name : {"photo", "icon"}) {
        SCOPED_TRACE(name);
        loaded_png original, back;
        load_png_file(dir.file("in/" + std::string(name) + ".png"), original);
        load_png_file(dir.file("png/" + std::string(name) + ".png"), back);
        ASSERT_TRUE(original.ok);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.image.bit_count, original.image.bit_count);
        ASSERT_EQ(back.image.width, original.image.width);
        for (int y = 0; y < original.image.height; ++y)
            for (int x = 0; x < original.image.width; ++x)
                ASSERT_EQ(back.rgb(x, y), original.rgb(x, y)) << x << "," << y;
        bytes file = read_file_bytes(dir.file("png/" + std::string(name) + ".png"));
        // The signature takes 8 bytes, the chunk length and type 8 more, and the interlace method
        // is byte 12 of the IHDR data: 8 + 8 + 12 = 28.
        EXPECT_EQ(file[28], 1);  // interlaced
        std::string text(file.begin(), file.end());
        // The length is given because the literal contains a zero byte, at which the string would
        // otherwise end: 11 characters, the zero and 9 characters make 21.
        EXPECT_NE(text.find(std::string("tEXtComment\0made here", 21)), std::string::npos);
    }
}

}  // namespace kelvane
