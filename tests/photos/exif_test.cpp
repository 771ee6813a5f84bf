// The EXIF reader on good and hostile structures, and KeepExif read back by
// exiftool.
#include "formats/exif.h"
#include "records/settings.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace kelvane {

namespace {

TEST(ExifReader, OrientationInBothByteOrders)
{
    // Orientation is defined from 1 to 8, so 0, 9 and 10 test both sides of the range and must
    // read as 1.
    for (bool little : {true, false})
        for (int value = 0; value <= 10; ++value) {
            SCOPED_TRACE(std::to_string(value) + (little ? " II" : " MM"));
            const t_bytes tiff = make_exif({little, value, 640, 480, true});
            const int want = value >= 1 && value <= 8 ? value : 1;
            EXPECT_EQ(static_cast<int>(exif_orientation(tiff)), want);
        }
}

// Damage of every kind reads as upright and is never edited; no read goes
// outside the bytes (the sanitizers watch).
TEST(ExifReader, DamagedStructuresAreUprightAndLeftAlone)
{
    // Orientation 6 is not upright, so a reader that overlooks the damage gives a different answer
    // from the expected one.
    const t_bytes good = make_exif({true, 6, 640, 480, true});
    std::vector<std::pair<std::string, t_bytes>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"no byte order", t_bytes{'X', 'X', 42, 0, 8, 0, 0, 0}});
    t_bytes not_42 = good;
    // Byte 2 is the low byte of the little-endian 42.
    not_42[2] = 43;
    cases.push_back({"not 42", not_42});
    t_bytes far_ifd = good;
    // Bytes 4 to 7 hold IFD0's offset, low byte first; with the top byte 0x7F it lies about 2 GB
    // into the data yet stays positive as a signed 32-bit number.
    far_ifd[4] = 0xF0;
    far_ifd[7] = 0x7F;
    cases.push_back({"IFD0 beyond the end", far_ifd});
    t_bytes low_ifd = good;
    low_ifd[4] = 2;
    cases.push_back({"IFD0 inside the header", low_ifd});
    t_bytes many = good;
    // IFD0 starts at byte 8 with its two-byte count; 65535 entries of 12 bytes would need 786420
    // bytes.
    many[8] = 0xFF;
    many[9] = 0xFF;
    cases.push_back({"entry count beyond the end", many});
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(exif_orientation(bytes), t_orientation::upright);
        // The edit works on a copy, so the original can show that a refused edit changed nothing.
        t_bytes edited = bytes;
        EXPECT_FALSE(exif_edit(edited, {t_orientation::upright, 1, 1, true}));
        EXPECT_EQ(edited, bytes);
    }
    // Every cut of a good structure.
    for (std::size_t length = 0; length < good.size(); ++length) {
        // Each cut is a vector of its own, so a read past its end is outside its elements and not
        // merely further into good.
        t_bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        const t_orientation orientation = exif_orientation(cut);
        // A cut may fall before or after the orientation entry, so both upright and the stored 6
        // are right; any other value would come from misread bytes. For the same reason the result
        // of the edit below is not checked.
        EXPECT_TRUE(orientation == t_orientation::upright || orientation == t_orientation::turned_left) << length;
        exif_edit(cut, {t_orientation::upright, 1, 1, true});
    }
}

// IFD1's link pointing back at IFD0, and a thumbnail reaching past the end.
TEST(ExifReader, LinksThatLoopOrOverrunAreSafe)
{
    t_bytes looped = make_exif({true, 8, 10, 20, false});
    const std::size_t entries = looped[8] | looped[9] << 8;
    // The link follows the 8-byte header, the 2-byte count and 12 bytes for each entry; with 4
    // entries it would be at byte 58.
    const std::size_t link = 8 + 2 + 12 * entries;
    // Only the low byte is written; the link becomes 8 because its other three bytes are 0 when
    // there is no IFD1.
    looped[link] = 8;  // IFD1 is IFD0
    EXPECT_EQ(exif_orientation(looped), t_orientation::turned_right);
    EXPECT_TRUE(exif_edit(looped, {t_orientation::upright, 20, 10, true}));
    EXPECT_EQ(exif_orientation(looped), t_orientation::upright);

    t_bytes overrun = make_exif({false, 3, 10, 20, true});
    // The thumbnail's length is the last 4 bytes of IFD1's last entry.
    const t_bytes thumbnail_length_tag = {0x02, 0x02, 0x00, 0x04};
    // The pattern is tag 0x0202 and type 4 (LONG), high byte first as in this structure. The
    // entry's value starts 8 bytes in, after tag, type and count, so the fill below makes the
    // length 0x7F7F7F7F.
    auto at = std::search(overrun.begin(), overrun.end(), thumbnail_length_tag.begin(), thumbnail_length_tag.end());
    ASSERT_NE(at, overrun.end());
    std::fill(at + 8, at + 12, std::uint8_t{0x7F});
    // A bad thumbnail length must not stop the edit: orientation still goes from 3 to upright.
    EXPECT_TRUE(exif_edit(overrun, {t_orientation::upright, 20, 10, true}));
    EXPECT_EQ(exif_orientation(overrun), t_orientation::upright);
}

// exiftool's EXIF tags of a file, by name, as numbers where they are.
std::map<std::string, std::string> exif_tags(const std::string& path)
{
    const std::string listing = path + ".tags";
    // The || true hides exiftool's exit status, so a file without EXIF tags, or a failed exiftool,
    // gives an empty map.
    if (!run_tool("exiftool -s -s -n -EXIF:all '" + path + "' > '" + listing + "' || true"))
        return {};
    std::map<std::string, std::string> tags;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first colon followed by a space, so later ones stay in the value:
        // "Orientation: 6" gives the key Orientation and the value 6.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
}

TEST(KeepExif, TagsReadBackAsTheInputsWithUprightOrientationNewSizeAndNoThumbnail)
{
    TempDir dir;
    t_picture picture = photo_picture(48, 32);
    t_encode_options options;
    options.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({false, 6, 48, 32, true}))}};
    const std::string input = dir.write("in.jpg", encode_jpeg(picture, options));
    std::map<std::string, std::string> in_tags = exif_tags(input);
    // Checked first, because two empty tag lists would make the later comparison meaningless.
    ASSERT_EQ(in_tags["Orientation"], "6");
    ASSERT_EQ(in_tags.count("ThumbnailLength"), 1u);

    TestSession t;
    t.settings.output_format = t_output_format::jpeg;
    t.settings.keep_exif = 1;
    t.settings.shrink_on = 1;
    t.settings.shrink_size = 16;  // the upright picture is 32 wide
    ASSERT_FALSE(convert_one(t, input, dir.file("out.jpg")).failed());
    std::map<std::string, std::string> out_tags = exif_tags(dir.file("out.jpg"));

    std::map<std::string, std::string> want = in_tags;
    want["Orientation"] = "1";
    // Orientation 6 turns the stored 48 × 32 into 32 × 48, and shrinking to 16 wide halves both
    // sides, giving 16 × 24.
    want["ExifImageWidth"] = "16";
    want["ExifImageHeight"] = "24";
    // Compression goes too, as it describes the thumbnail here; erasing a tag that is absent does
    // nothing.
    for (const char* gone : {"ThumbnailOffset", "ThumbnailLength", "ThumbnailImage", "Compression"})
        want.erase(gone);
    // Whole maps are compared, so a tag lost, added or altered on the way fails the test as well.
    EXPECT_EQ(out_tags, want);

    // Without KeepExif: no APP1 at all, as before.
    TestSession plain;
    plain.settings.output_format = t_output_format::jpeg;
    ASSERT_FALSE(convert_one(plain, input, dir.file("plain.jpg")).failed());
    for (const t_marker& m : jpeg_segments(read_file_bytes(dir.file("plain.jpg"))))
        EXPECT_NE(m.code, JPEG_APP0 + 1);
}

}  // namespace

}  // namespace kelvane
