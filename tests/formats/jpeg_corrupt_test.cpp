// Hostile files: every cut and many damaged bytes of small files of each
// process. Each load and transformation ends with true or false and nothing
// the sanitizers object to; what succeeds is sound.
#include "formats/jpeg.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

struct t_damage_case {
    const char* name;
    bool progressive;
    bool arithmetic;
};

// gtest finds this by argument-dependent lookup and prints the case's name in failures instead of
// the struct's raw bytes.
void PrintTo(const t_damage_case& c, std::ostream* out) { *out << c.name; }

class JpegDamage : public ::testing::TestWithParam<t_damage_case> {
protected:
    // A refused load does not skip the transformation: both get the same bytes. A failing ASSERT
    // leaves only this method, so the loops of the test go on to the next file.
    void exercise(const t_bytes& file)
    {
        t_image owned;
        if (load_jpeg_bytes(dir, file, owned) == t_jpeg_status::ok) {
            record_loaded_image(owned);
            ASSERT_GT(owned.width, 0);
            ASSERT_TRUE(owned.bit_count == 8 || owned.bit_count == 24);
        } else {
            ASSERT_EQ(owned.header, nullptr);
        }
        t_settings settings = jpeg_settings();
        settings.output_format = t_output_format::jpeg_transform;
        settings.rotate_on = 1;
        // Successive cut lengths step through the rotation values 0, 1 and 2; the damaged copies
        // keep the full length and so share one value.
        settings.rotation = static_cast<t_rotation>(file.size() % 3);
        t_bytes output;
        if (transform_jpeg_bytes(dir, settings, file, output) == t_jpeg_transform_status::ok) {
            ASSERT_TRUE(decode_jpeg(output).ok) << "a transformation reported true for a broken file";
        }
    }

    TempDir dir;
    RecordingWindow window;
};

TEST_P(JpegDamage, CutsAndDamagedBytesNeverBreakTheCodecs)
{
    t_encode_options options;
    options.progressive = GetParam().progressive;
    options.arithmetic = GetParam().arithmetic;
    options.markers.push_back({0xFE, t_bytes(3, 'c')});
    const t_bytes file = encode_jpeg(photo_picture(24, 16), options);
    ASSERT_FALSE(file.empty());
    // Length 0 is the empty file; the last cut lacks one byte.
    for (std::size_t length = 0; length < file.size(); ++length)
        exercise(t_bytes(file.begin(), file.begin() + static_cast<long>(length)));
    // Offsets 0 and 1 are left alone, since without the start marker the library gives up at once.
    // XOR with 0x5A is sure to change the byte, while 0xFF plants a possible marker start and
    // changes nothing where the byte is 0xFF already.
    for (std::size_t at = 2; at < file.size(); at += 3)
        for (std::uint8_t value : {std::uint8_t{0xFF}, static_cast<std::uint8_t>(file[at] ^ 0x5A)}) {
            t_bytes damaged = file;
            damaged[at] = value;
            exercise(damaged);
        }
}

INSTANTIATE_TEST_SUITE_P(Processes, JpegDamage,
                         ::testing::Values(t_damage_case{"baseline", false, false},
                                           t_damage_case{"progressive", true, false},
                                           t_damage_case{"arithmetic", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelvane
