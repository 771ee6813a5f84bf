/*
 * Checks the lossless JPEG transform, which turns a file by moving its quantised DCT coefficients
 * and copies or drops its markers. Inputs are encoded on the fly, passed through the transform by
 * the fixture, and then compared with the source as coefficients, decoded pixels or marker lists.
 * A separate model of the block mapping works out each expected coefficient from the source, so it
 * has to be kept in step with any intended change of geometry. The trim test compares complete
 * files with those of the external jpegtran program, which must be on the path.
 */
#include "formats/jpeg.h"
#include "run/image_steps.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvane {

namespace {

enum class turn { none, left, half, right };

const char* turn_name(turn t)
{
    switch (t) {
    case turn::none: return "none";
    case turn::left: return "left";
    case turn::half: return "half";
    case turn::right: return "right";
    }
    // Reached only for a value outside the enumeration; the function still has to return a string
    // then.
    return "";
}

// For turn::none the rotation field ends up as right90 while rotate_on is off. The tests without a
// turn therefore also show that the rotation is ignored unless it is switched on.
t_settings transform_settings(turn t, t_jpeg_markers markers = t_jpeg_markers::keep_all, bool progressive = false)
{
    t_settings settings = jpeg_settings();
    settings.output_format = t_output_format::jpeg_transform;
    settings.rotate_on = t != turn::none;
    settings.rotation = t == turn::left   ? t_rotation::left90
                        : t == turn::half ? t_rotation::half_turn
                                          : t_rotation::right90;
    settings.jpeg_markers = markers;
    settings.jpeg_progressive = progressive;
    return settings;
}

class JpegTransform : public ::testing::Test {
protected:
    // A failed transform is recorded but does not stop the caller, because a function returning a
    // value cannot use a fatal assertion. Callers check the decoded result's ok flag where they
    // depend on it.
    t_bytes run(const t_settings& settings, const t_bytes& input)
    {
        t_bytes output;
        EXPECT_TRUE(transform_jpeg_bytes(dir, settings, input, output) == t_jpeg_transform_status::ok);
        return output;
    }

    TempDir dir;
    // Collects messages meant for the user, so that a test can assert that none were shown.
    RecordingWindow window;
};

using t_sampling = std::vector<std::pair<int, int>>;

t_bytes skewed_file(int width, int height, const t_sampling& sampling, bool progressive = false)
{
    t_encode_options options;
    options.sampling = sampling;
    // A quantisation table equal to its own transpose would hide a turn that forgets to transpose
    // the tables along with the coefficients.
    options.skewed_tables = true;
    options.progressive = progressive;
    return encode_jpeg(photo_picture(width, height), options);
}

// The mapping table, read per coefficient: which source block feeds output
// block (bx, by) of a component, and the sign and place of each coefficient.
struct t_expectation {
    // Held by reference, so the decoded source must outlive this object.
    const t_decoded_jpeg& source;
    turn t;
    int component;

    // Counts a component's blocks along one axis that lie inside whole iMCUs; only these can be
    // mirrored. The division has to come first, to drop the partial iMCU before scaling. For 100
    // pixels with a maximum factor of 2, 100 / 16 = 6, which gives 12 luminance blocks (factor 2)
    // and 6 chrominance blocks (factor 1).
    int whole(int image_size, int max_factor, int factor) const { return image_size / (8 * max_factor) * factor; }

    // Works backwards from a position in the output: it finds the source block, the place inside
    // that block and the sign. Mirroring a block negates its odd frequencies along the mirrored
    // axis, because those cosine terms are antisymmetric, while transposing exchanges row and
    // column.
    JCOEF coefficient(int bx, int by, int row, int column) const
    {
        int max_h = 1, max_v = 1;
        for (auto [h, v] : source.sampling) {
            max_h = std::max(max_h, h);
            max_v = std::max(max_v, v);
        }
        // These are the source's factors, before a quarter turn exchanges them, and so are the
        // image sizes used below.
        const auto [h, v] = source.sampling[static_cast<std::size_t>(component)];
        int sx = bx, sy = by, source_row = row, source_column = column, sign = 1;
        // A right turn is a transposition followed by a horizontal mirror. Output columns run
        // along the source height, so that axis decides how many are mirrored. At height 75 with 2
        // x 2 sampling, 8 luminance block columns are whole: bx 0 reads source row 7, bx 7 reads
        // row 0, and from bx 8 on the blocks are transposed without a mirror or sign change.
        if (t == turn::right) {
            const int whole_x = whole(source.height, max_v, v);
            sx = by;
            sy = bx < whole_x ? whole_x - 1 - bx : bx;
            source_row = column;
            source_column = row;
            sign = bx < whole_x && column % 2 ? -1 : 1;
        } else if (t == turn::left) {
            // A left turn is a transposition followed by a vertical mirror, so here the output
            // rows run along the source width. At width 100 with 2 x 2 sampling, 12 luminance rows
            // are whole: by 0 reads source column 11, while by 12 stays at column 12. Odd output
            // rows change sign in the mirrored part.
            const int whole_y = whole(source.width, max_h, h);
            sx = by < whole_y ? whole_y - 1 - by : by;
            sy = bx;
            source_row = column;
            source_column = row;
            sign = by < whole_y && row % 2 ? -1 : 1;
        } else if (t == turn::half) {
            const int whole_x = whole(source.width, max_h, h);
            const int whole_y = whole(source.height, max_v, v);
            // A half turn mirrors both axes without transposing, and each axis is decided on its
            // own, so a block in an edge strip may still move along the other axis.
            const bool in_x = bx < whole_x, in_y = by < whole_y;
            if (in_x)
                sx = whole_x - 1 - bx;
            if (in_y)
                sy = whole_y - 1 - by;
            // Right-hand edge: mirrored vertically only; bottom edge:
            // horizontally only; the corner beyond both: unchanged.
            if (in_x && in_y)
                sign = (row + column) % 2 ? -1 : 1;
            else if (in_y)
                sign = row % 2 ? -1 : 1;
            else if (in_x)
                sign = column % 2 ? -1 : 1;
        }
        // Blocks are stored row by row, 64 coefficients each. The row length is the component's
        // own width in blocks, which differs between subsampled components.
        const auto& blocks = source.coefficients[static_cast<std::size_t>(component)];
        const int width = source.width_in_blocks[static_cast<std::size_t>(component)];
        return static_cast<JCOEF>(
            sign * blocks[(static_cast<std::size_t>(sy) * width + sx) * 64 + source_row * 8 + source_column]);
    }
};

// Quarter turns exchange width with height, horizontal with vertical sampling, and the rows with
// the columns of each quantisation table.
bool transposes(turn t) { return t == turn::left || t == turn::right; }

struct t_geometry_case {
    turn t;
    t_sampling sampling;
    int width;
    int height;
};

// Prints the case readably in test output. The luminance factors are enough to identify the
// sampling, as the chrominance ones are 1 x 1 in all the cases used.
void PrintTo(const t_geometry_case& c, std::ostream* out)
{
    *out << turn_name(c.t) << " " << c.width << "x" << c.height << " luminance " << c.sampling[0].first << "x"
         << c.sampling[0].second;
}

class JpegTransformGeometry : public JpegTransform, public ::testing::WithParamInterface<t_geometry_case> {};

TEST_P(JpegTransformGeometry, MovesEveryBlockAsTheMappingTableSays)
{
    const t_geometry_case& c = GetParam();
    const t_bytes input = skewed_file(c.width, c.height, c.sampling);
    // Source and output are read as quantised coefficients by the same function. No inverse DCT or
    // colour conversion is involved, so the comparison can demand equality.
    const t_decoded_jpeg source = read_jpeg_coefficients(input);
    ASSERT_TRUE(source.ok);
    const t_decoded_jpeg output = read_jpeg_coefficients(run(transform_settings(c.t), input));
    ASSERT_TRUE(output.ok);

    const bool swapped = transposes(c.t);
    EXPECT_EQ(output.width, swapped ? c.height : c.width);
    EXPECT_EQ(output.height, swapped ? c.width : c.height);
    ASSERT_EQ(output.sampling.size(), source.sampling.size());
    for (std::size_t k = 0; k < source.sampling.size(); ++k) {
        // A quarter turn makes 2 x 1 sampling 1 x 2; a 2 x 2 or 1 x 1 component keeps its factors.
        auto [h, v] = source.sampling[k];
        EXPECT_EQ(output.sampling[k], swapped ? std::pair(v, h) : std::pair(h, v)) << "component " << k;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                ASSERT_EQ(output.tables[k][row * 8 + column],
                          swapped ? source.tables[k][column * 8 + row] : source.tables[k][row * 8 + column])
                    << "table of component " << k << " at " << row << "," << column;
        // These checks must be fatal: the loops below take their limits from the output and use
        // them to index blocks of the source.
        ASSERT_EQ(output.width_in_blocks[k], swapped ? source.height_in_blocks[k] : source.width_in_blocks[k]);
        ASSERT_EQ(output.height_in_blocks[k], swapped ? source.width_in_blocks[k] : source.height_in_blocks[k]);
        const t_expectation expect{source, c.t, static_cast<int>(k)};
        const auto& blocks = output.coefficients[k];
        for (int by = 0; by < output.height_in_blocks[k]; ++by)
            for (int bx = 0; bx < output.width_in_blocks[k]; ++bx)
                for (int at = 0; at < 64; ++at)
                    ASSERT_EQ(blocks[(static_cast<std::size_t>(by) * output.width_in_blocks[k] + bx) * 64 + at],
                              expect.coefficient(bx, by, at / 8, at % 8))
                        << "component " << k << " block " << bx << "," << by << " coefficient " << at;
    }
}

const t_sampling s420 = {{2, 2}, {1, 1}, {1, 1}};
const t_sampling s422 = {{2, 1}, {1, 1}, {1, 1}};
const t_sampling s444 = {{1, 1}, {1, 1}, {1, 1}};

// Four turns, three samplings and two sizes make 24 cases. 64 x 48 consists of whole iMCUs in each
// sampling. 100 x 75 does not: with 16-pixel units it leaves 4 columns and 11 rows, with 8-pixel
// units 4 columns and 3 rows, so the edge rules apply.
std::vector<t_geometry_case> geometry_cases()
{
    std::vector<t_geometry_case> cases;
    for (turn t : {turn::none, turn::left, turn::half, turn::right})
        for (const t_sampling& sampling : {s420, s422, s444})
            for (auto [width, height] : {std::pair{64, 48}, std::pair{100, 75}})
                cases.push_back({t, sampling, width, height});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegTransformGeometry, ::testing::ValuesIn(geometry_cases()));

// Where (x, y) of the output comes from in a w × h input.
std::pair<int, int> rotated_from(turn t, int x, int y, int w, int h)
{
    // The sizes are those of the input, not of the output. With a 64 x 48 input, output pixel (0,
    // 0) comes from (0, 47) for a right turn, the bottom left corner, and from (63, 0) for a left
    // turn, the top right one.
    switch (t) {
    case turn::right: return {y, h - 1 - x};
    case turn::left: return {w - 1 - y, x};
    case turn::half: return {w - 1 - x, h - 1 - y};
    case turn::none: break;
    }
    return {x, y};
}

// Flat gray blocks decode exactly whatever happens to them, so the decoded
// output shows where each block went.
TEST_F(JpegTransform, IMcuMultiplesDecodeToTheRotatedPixels)
{
    // 64 x 48 is 4 x 3 iMCUs at 2 x 2 sampling and 8 x 6 at 1 x 1, and stays whole after a quarter
    // turn, so no edge blocks disturb the plain rotation formula.
    for (const t_sampling& sampling : {s420, s444})
        for (turn t : {turn::none, turn::left, turn::half, turn::right}) {
            SCOPED_TRACE(std::string(turn_name(t)) + (sampling == s420 ? " 2x2" : " 1x1"));
            t_encode_options options;
            options.sampling = sampling;
            const t_bytes input = encode_jpeg(block_picture(64, 48), options);
            const t_decoded_jpeg source = decode_jpeg(input);
            const t_decoded_jpeg output = decode_jpeg(run(transform_settings(t), input));
            ASSERT_TRUE(output.ok);
            for (int y = 0; y < output.height; ++y)
                for (int x = 0; x < output.width; ++x) {
                    // The output index uses the output's own width, which is 48 after a quarter
                    // turn, while the source index uses the fixed input width of 64.
                    auto [sx, sy] = rotated_from(t, x, y, 64, 48);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(output.samples[(static_cast<std::size_t>(y) * output.width + x) * 3 + c],
                                  source.samples[(static_cast<std::size_t>(sy) * 64 + sx) * 3 + c])
                            << "x " << x << " y " << y;
                }
        }
}

// 75 = 4 whole iMCUs of 16 + 11: the right-hand 11 columns of the output are
// source rows 64..74 transposed in place; the 64 columns before them are the
// source's first 64 rows turned right.
TEST_F(JpegTransform, RightTurnOf100x75LeavesElevenColumnsTransposedOnly)
{
    const t_bytes input = encode_jpeg(block_picture(100, 75), {});
    const t_decoded_jpeg source = decode_jpeg(input);
    const t_decoded_jpeg output = decode_jpeg(run(transform_settings(turn::right), input));
    ASSERT_TRUE(output.ok);
    ASSERT_EQ(output.width, 75);
    ASSERT_EQ(output.height, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 75; ++x) {
            // Output column 0 reads source row 63 and column 63 reads row 0; column 64 reads row
            // 64. The source column is y throughout, because a right turn maps output rows to
            // source columns. Only the first of the three samples is compared, which is enough for
            // gray pixels.
            const int sy = x < 64 ? 63 - x : x;
            ASSERT_EQ(output.samples[(static_cast<std::size_t>(y) * 75 + x) * 3],
                      source.samples[(static_cast<std::size_t>(sy) * 100 + y) * 3])
                << "x " << x << " y " << y;
        }
}

// Trim cuts the edge blocks that a turn cannot move, as jpegtran -trim does:
// the same bytes as jpegtran's (optimised Huffman tables, every marker
// copied). Without it they stay, at the full size, and the transform says
// so. An axis shorter than one iMCU keeps its edge even with trim, as
// jpegtran's; a picture of whole iMCUs has nothing to say.
TEST_F(JpegTransform, TrimCutsTheEdgeBlocksAsJpegtranDoes)
{
    struct t_case {
        const char* name;
        int width, height;
        // A reference to one of the sampling constants above, which live as long as the program
        // does.
        const t_sampling& sampling;
        turn t;
        // jpegtran counts its angles clockwise, so a left turn is -rotate 270.
        const char* jpegtran;
        // Only a mirrored axis is trimmed. A left turn of 61 x 45 in 4:2:0 mirrors the source
        // width, cutting 61 to 48, and leaves the height at 45, so the output is 45 x 48. A half
        // turn mirrors both and gives 48 x 32. At 13 x 45 the width is below one iMCU and stays at
        // 13 while the height drops to 32.
        int trimmed_width, trimmed_height;
        bool edge_left;  // with trim
    };
    // 61 = 3 × 16 + 13 and 45 = 2 × 16 + 13; in 4:2:2 the iMCU is 16 × 8,
    // in 4:4:4 8 × 8.
    const t_case cases[] = {
        {"420_left", 61, 45, s420, turn::left, "-rotate 270", 45, 48, false},
        {"420_half", 61, 45, s420, turn::half, "-rotate 180", 48, 32, false},
        {"420_right", 61, 45, s420, turn::right, "-rotate 90", 32, 61, false},
        {"422_right", 61, 45, s422, turn::right, "-rotate 90", 40, 61, false},
        {"422_half", 61, 45, s422, turn::half, "-rotate 180", 48, 40, false},
        {"444_left", 61, 45, s444, turn::left, "-rotate 270", 45, 56, false},
        {"420_narrow_half", 13, 45, s420, turn::half, "-rotate 180", 13, 32, true},
        {"420_whole_right", 64, 48, s420, turn::right, "-rotate 90", 48, 64, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        const t_bytes input = skewed_file(c.width, c.height, c.sampling);
        const std::string path = dir.write("odd.jpg", input);
        t_settings settings = transform_settings(c.t);
        settings.jpeg_trim = 1;
        // Starts as the opposite of the expected answer, so the check passes only if the transform
        // really sets the flag.
        bool edge = !c.edge_left;
        t_bytes ours;
        ASSERT_EQ(transform_jpeg_bytes(dir, settings, input, ours, &edge), t_jpeg_transform_status::ok);
        EXPECT_EQ(edge, c.edge_left);
        const std::string reference = dir.file("reference.jpg");
        // -copy all and -optimize match the marker setting and the Huffman tables of the
        // transform; the byte comparison depends on both. The input was written to disk above,
        // since jpegtran reads it by path.
        ASSERT_EQ(std::system(("jpegtran -copy all -optimize " + std::string(c.jpegtran) + " -trim -outfile '" +
                               reference + "' '" + path + "'")
                                  .c_str()),
                  0);
        // A plain truth check keeps a mismatch from filling the log with the contents of both
        // files.
        EXPECT_TRUE(ours == read_file_bytes(reference));
        const t_decoded_jpeg trimmed = decode_jpeg(ours);
        ASSERT_TRUE(trimmed.ok);
        EXPECT_EQ(trimmed.width, c.trimmed_width);
        EXPECT_EQ(trimmed.height, c.trimmed_height);

        settings.jpeg_trim = 0;
        t_bytes whole;
        ASSERT_EQ(transform_jpeg_bytes(dir, settings, input, whole, &edge), t_jpeg_transform_status::ok);
        // The iMCU size is 8 times the luminance factors. At 64 x 48 in 4:2:0 both remainders are
        // 0, so no edge is reported; 61 x 45 leaves a remainder in each of the samplings.
        const bool whole_imcus = c.width % (8 * c.sampling[0].first) == 0 && c.height % (8 * c.sampling[0].second) == 0;
        EXPECT_EQ(edge, !whole_imcus);
        const t_decoded_jpeg full = decode_jpeg(whole);
        // Comparing the areas works for quarter turns and half turns alike, as exchanging width
        // and height does not change the product: 61 x 45 and 45 x 61 both give 2745.
        EXPECT_EQ(full.width * full.height, c.width * c.height);
    }
}

TEST_F(JpegTransform, FourQuarterTurnsAreTheIdentity)
{
    // The size must be whole iMCUs in both directions. With a partial iMCU, some blocks would only
    // be transposed at each turn and four turns would not bring the picture back.
    const t_bytes input = skewed_file(64, 48, s420);
    for (turn t : {turn::right, turn::left}) {
        SCOPED_TRACE(turn_name(t));
        t_bytes file = input;
        for (int quarter = 0; quarter < 4; ++quarter)
            file = run(transform_settings(t), file);
        // Coefficients, tables and factors are compared rather than file bytes, because the
        // entropy coding may differ from the encoder's even when the picture is identical.
        const t_decoded_jpeg source = read_jpeg_coefficients(input);
        const t_decoded_jpeg back = read_jpeg_coefficients(file);
        EXPECT_EQ(back.sampling, source.sampling);
        EXPECT_EQ(back.tables, source.tables);
        EXPECT_EQ(back.coefficients, source.coefficients);
    }
    // Each half turn negates the same coefficients, so the signs cancel after the second one.
    const t_bytes twice = run(transform_settings(turn::half), run(transform_settings(turn::half), input));
    EXPECT_EQ(read_jpeg_coefficients(twice).coefficients, read_jpeg_coefficients(input).coefficients);
}

TEST_F(JpegTransform, OutputProcessFollowsProgressiveNotTheInput)
{
    for (bool progressive_input : {false, true})
        for (bool progressive_output : {false, true}) {
            SCOPED_TRACE(std::to_string(progressive_input) + " to " + std::to_string(progressive_output));
            // 40 x 24 has partial iMCUs at both edges for 2 x 2 sampling; changing between
            // sequential and progressive has to keep those blocks too.
            const t_bytes input = skewed_file(40, 24, s420, progressive_input);
            const t_bytes output =
                run(transform_settings(turn::none, t_jpeg_markers::keep_all, progressive_output), input);
            const std::vector<int> codes = marker_codes(output);
            // 0xC0 announces a baseline frame and 0xC2 a progressive one. The expected marker must
            // appear once and the other not at all, whatever the input used.
            EXPECT_EQ(std::count(codes.begin(), codes.end(), progressive_output ? 0xC2 : 0xC0), 1);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), progressive_output ? 0xC0 : 0xC2), 0);
            const auto scans = std::count(codes.begin(), codes.end(), 0xDA);
            EXPECT_TRUE(progressive_output ? scans > 1 : scans == 1);
            // Without a turn the coefficients must come through unchanged, so only their coding
            // into scans differs.
            EXPECT_EQ(read_jpeg_coefficients(output).coefficients, read_jpeg_coefficients(input).coefficients);
        }
}

// --- Markers -------------------------------------------------------------

t_bytes tagged(const std::string& text) { return t_bytes(text.begin(), text.end()); }

enum class input_kind { jfif_ycbcr, exif_ycbcr, adobe_rgb };

// Builds an input whose markers come in a fixed order, with the ICC segment between two comments,
// so that a change of order or a dropped kind shows in the list.
t_bytes marker_input(input_kind kind)
{
    t_encode_options options;
    // RGB components are announced by an Adobe marker in place of a JFIF header. Full sampling is
    // used because there are no chrominance components to reduce.
    if (kind == input_kind::adobe_rgb) {
        options.file_space = JCS_RGB;
        options.sampling = s444;
    }
    options.write_jfif = kind == input_kind::jfif_ycbcr;
    // The explicit length of 8 is needed: built from the literal alone, the string would end at
    // the first zero byte.
    if (kind != input_kind::jfif_ycbcr)
        options.markers.push_back({0xE1, tagged(std::string("Exif\0\0MM", 8))});
    options.markers.push_back({0xFE, tagged("first")});
    options.markers.push_back({0xE2, tagged("ICC_PROFILE")});
    options.markers.push_back({0xFE, tagged("second")});
    return encode_jpeg(photo_picture(32, 16), options);
}

// The APPn and COM markers of a file, as code and first bytes.
std::vector<std::pair<int, std::string>> app_markers(const t_bytes& file)
{
    // At most five bytes are kept, enough to tell the segments apart: "second" is listed as
    // "secon". A shorter payload is taken whole, so the iterator never passes its end.
    std::vector<std::pair<int, std::string>> markers;
    for (const t_marker& segment : jpeg_segments(file))
        if ((segment.code >= 0xE0 && segment.code <= 0xEF) || segment.code == 0xFE)
            markers.emplace_back(
                segment.code,
                std::string(segment.data.begin(),
                            segment.data.begin() + std::min<long>(5, static_cast<long>(segment.data.size()))));
    return markers;
}

struct t_marker_case {
    const char* name;
    input_kind kind;
    t_jpeg_markers markers;
    // The markers in the order they must appear in the output, including the header that the
    // library itself writes.
    std::vector<std::pair<int, std::string>> expected;
};

void PrintTo(const t_marker_case& c, std::ostream* out) { *out << c.name; }

class JpegTransformMarkers : public JpegTransform, public ::testing::WithParamInterface<t_marker_case> {};

TEST_P(JpegTransformMarkers, CopiesTheMarkersOfTheOption)
{
    const t_marker_case& c = GetParam();
    const t_bytes input = marker_input(c.kind);
    // The marker options have to act the same with and without a turn.
    for (turn t : {turn::none, turn::right}) {
        SCOPED_TRACE(turn_name(t));
        const t_bytes output = run(transform_settings(t, c.markers), input);
        EXPECT_EQ(app_markers(output), c.expected);
        const std::vector<int> codes = marker_codes(output);
        // Leaves room for SOI and at least one marker after the copied ones, so the indexes below
        // stay inside the list.
        ASSERT_GE(codes.size(), c.expected.size() + 2);
        EXPECT_EQ(codes[0], 0xD8);
        // The copied markers come straight after SOI, before any table.
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(codes[k + 1], c.expected[k].first);
    }
}

// The explicit length keeps the trailing zero, which is the fifth byte that app_markers returns.
// The same holds for the Exif entry below; "Adobe" fills five bytes without one.
const std::pair<int, std::string> jfif{0xE0, std::string("JFIF\0", 5)};
const std::pair<int, std::string> adobe{0xEE, "Adobe"};
const std::pair<int, std::string> exif{0xE1, std::string("Exif\0", 5)};
const std::pair<int, std::string> icc{0xE2, "ICC_P"};
const std::pair<int, std::string> first{0xFE, "first"};
const std::pair<int, std::string> second{0xFE, "secon"};

// The first marker shows what announces the colour space. A JFIF input keeps one JFIF header under
// each option, not a second copy. An Exif input gets one added unless everything is kept. The
// Adobe marker stays even when all others are discarded, since a reader would otherwise have no
// sign that the components are RGB.
INSTANTIATE_TEST_SUITE_P(
    Options, JpegTransformMarkers,
    ::testing::Values(
        t_marker_case{"jfif_keep_all", input_kind::jfif_ycbcr, t_jpeg_markers::keep_all, {jfif, first, icc, second}},
        t_marker_case{
            "jfif_keep_comments", input_kind::jfif_ycbcr, t_jpeg_markers::keep_comments, {jfif, first, second}},
        t_marker_case{"jfif_discard_all", input_kind::jfif_ycbcr, t_jpeg_markers::discard_all, {jfif}},
        t_marker_case{
            "exif_keep_all_adds_no_jfif", input_kind::exif_ycbcr, t_jpeg_markers::keep_all, {exif, first, icc, second}},
        t_marker_case{"exif_keep_comments_adds_jfif",
                      input_kind::exif_ycbcr,
                      t_jpeg_markers::keep_comments,
                      {jfif, first, second}},
        t_marker_case{"exif_discard_all", input_kind::exif_ycbcr, t_jpeg_markers::discard_all, {jfif}},
        // Another stored value copies all without the JFIF rule of keep all.
        t_marker_case{"exif_other_value",
                      input_kind::exif_ycbcr,
                      static_cast<t_jpeg_markers>(7),
                      {jfif, exif, first, icc, second}},
        t_marker_case{
            "adobe_keep_all", input_kind::adobe_rgb, t_jpeg_markers::keep_all, {adobe, exif, first, icc, second}},
        t_marker_case{"adobe_discard_all", input_kind::adobe_rgb, t_jpeg_markers::discard_all, {adobe}}),
    [](const auto& info) { return std::string(info.param.name); });

// The library writes the one JFIF marker from the input's own fields.
TEST_F(JpegTransform, KeepsTheInputsJfifDensities)
{
    t_bytes input = encode_jpeg(photo_picture(16, 16), {});
    // SOI, then APP0: length, "JFIF\0", version, unit, X and Y density.
    ASSERT_EQ(input[3], 0xE0);
    // The offsets count from the start of the file: 2 bytes of SOI, 2 of marker, 2 of length and 5
    // of identifier put the version at 11 and 12, the unit at 13 and the densities at 14 to 17.
    // They are stored high byte first, so 1 and 44 give 256 + 44 = 300.
    input[12] = 2;  // version 1.02
    input[13] = 1;  // dots per inch
    input[14] = 1, input[15] = 44;  // 300
    input[16] = 0, input[17] = 72;
    const t_decoded_jpeg output = decode_jpeg(run(transform_settings(turn::right), input));
    EXPECT_TRUE(output.saw_jfif);
    EXPECT_EQ(output.density_unit, 1);
    // The two densities differ so that an exchange would be noticed: they are expected in the
    // input's order even after a quarter turn.
    EXPECT_EQ(output.x_density, 300);
    EXPECT_EQ(output.y_density, 72);
}

// --- Inputs that are not JPEGs, failures ---------------------------------

TEST_F(JpegTransform, NonJpegAndMissingInputsAreToldApart)
{
    // The lone 0xFF is just the first half of the SOI marker, so it must count as no JPEG at all
    // and not as a damaged one.
    for (const t_bytes& input : {tagged("BM\x36\0\0\0\0\0"), tagged("\xff")}) {
        t_bytes output;
        EXPECT_EQ(transform_jpeg_bytes(dir, transform_settings(turn::right), input, output),
                  t_jpeg_transform_status::not_jpeg);
    }
    // The output is opened by the caller before the transform runs; the missing input has to be
    // reported as unreadable, a different status from a file with the wrong contents.
    platform::File out = platform::File::create(dir.file("out.jpg"));
    EXPECT_EQ(jpeg_transform(jpeg_transform_options(transform_settings(turn::right)), dir.file("missing.jpg"), out),
              t_jpeg_transform_status::unreadable);
}

TEST_F(JpegTransform, TruncatedInputsFailBeforeTheScanAndConvertInsideIt)
{
    const t_bytes input = skewed_file(48, 32, s420);
    std::size_t scan = 0;
    // Finds the first start of scan. The search has no end check and relies on the encoder having
    // written one.
    while (!(input[scan] == 0xFF && input[scan + 1] == 0xDA))
        ++scan;
    t_bytes output;
    // With the scan missing there are no coefficients to move. Only success is ruled out; which
    // failure is reported is left open here and for the bare SOI below.
    EXPECT_NE(transform_jpeg_bytes(dir, transform_settings(turn::right),
                                   t_bytes(input.begin(), input.begin() + static_cast<long>(scan)), output),
              t_jpeg_transform_status::ok);
    EXPECT_NE(transform_jpeg_bytes(dir, transform_settings(turn::right), tagged("\xff\xd8"), output),
              t_jpeg_transform_status::ok);
    // Cuts halfway between the start of the scan and the end of the file, so the headers are
    // complete and part of the coefficients is present.
    const t_bytes cut(input.begin(), input.begin() + static_cast<long>((scan + input.size()) / 2));
    // The library treats data that ends early as a warning and fills in the rest, so a cut inside
    // the scan still has to give a complete file with the sides exchanged, 48 x 32 becoming 32 x
    // 48.
    ASSERT_TRUE(transform_jpeg_bytes(dir, transform_settings(turn::right), cut, output) == t_jpeg_transform_status::ok);
    const t_decoded_jpeg decoded = decode_jpeg(output);
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 32);
    EXPECT_EQ(decoded.height, 48);
    // The damage must not bring up a message for the user.
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(JpegTransform, WriteFailuresAndAbsurdSizesFail)
{
    const t_bytes input = skewed_file(600, 400, s420);
    const std::string path = dir.write("big.jpg", input);
    for (turn t : {turn::none, turn::right}) {
        // Opened anew for each turn, so that a failure left on the file by the first pass cannot
        // decide the second.
        platform::File full = platform::File::create("/dev/full");
        EXPECT_EQ(jpeg_transform(jpeg_transform_options(transform_settings(t)), path, full),
                  t_jpeg_transform_status::write_failed);
    }
    // 65500 × 65500 needs more coefficient memory than the cap allows.
    t_bytes huge = skewed_file(16, 16, s420, true);
    std::size_t frame = 0;
    // Looks for the progressive frame header, which is present because the file was encoded as
    // progressive just above.
    while (!(huge[frame] == 0xFF && huge[frame + 1] == 0xC2))
        ++frame;
    // After the marker come two length bytes and one precision byte, so the height is at offsets 5
    // and 6 and the width at 7 and 8, high byte first. 0xFFDC is 65500. With 4:2:0 sampling that
    // means 65500 * 65500 * 1.5 coefficients of 2 bytes, nearly 12.9 billion bytes.
    huge[frame + 5] = huge[frame + 7] = 0xFF;
    huge[frame + 6] = huge[frame + 8] = 0xDC;
    t_bytes output;
    // The scan still holds data for 16 x 16 pixels only, so the size has to be refused on the
    // strength of the header, not after reading the scan.
    EXPECT_EQ(transform_jpeg_bytes(dir, transform_settings(turn::right), huge, output),
              t_jpeg_transform_status::too_large);
}

// The installed library also reads arithmetic-coded files; they are
// rewritten with Huffman coding.
TEST_F(JpegTransform, ArithmeticCodedInputIsRewrittenWithHuffmanCoding)
{
    t_encode_options options;
    options.arithmetic = true;
    const t_bytes input = encode_jpeg(photo_picture(64, 48), options);
    const std::vector<int> input_codes = marker_codes(input);
    // 0xC9 is the frame header of a sequential arithmetic-coded file. Without this check, an
    // encoder that ignored the option would let the test pass on an ordinary Huffman file.
    ASSERT_EQ(std::count(input_codes.begin(), input_codes.end(), 0xC9), 1);
    const t_bytes output = run(transform_settings(turn::none), input);
    const std::vector<int> codes = marker_codes(output);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xC0), 1);
    // Both codings are lossless for the coefficients, so changing from one to the other must leave
    // each of them equal.
    EXPECT_EQ(read_jpeg_coefficients(output).coefficients, read_jpeg_coefficients(input).coefficients);
}

}  // namespace

}  // namespace kelvane
