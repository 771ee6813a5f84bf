// The writer: every mode, interlaced or not, read back by png_load to the
// same pixels and accepted by pngcheck; the chunk layout, palette
// reduction, luminance and filter choice.
#include "formats/png.h"
#include "formats/png_deflate_estimate.h"
#include "formats/png_reader.h"
#include "formats/png_filter_choice.h"
#include "formats/png_writer.h"
#include "tests/formats/png_test_files.h"
#include "tests/support/recording_system_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace kelvane {

namespace {

// A test image with pixel access from the top row down.
struct test_image {
    t_image image;
    test_image(int w, int h, int bits)
    {
        auto block = allocate_image(w, h, bits);
        if (!block)
            throw std::runtime_error("allocate_image");
        replace_image(image, std::move(*block));
    }
    std::uint8_t* row(int y_from_top) const
    {
        return image.pixels + (image.height - 1 - y_from_top) * row_stride(image.width, image.bit_count);
    }
    void set(int x, int y, std::uint32_t v)
    {
        std::uint8_t* r = row(y);
        switch (image.bit_count) {
        case 1: r[x / 8] = static_cast<std::uint8_t>((r[x / 8] & ~(0x80 >> x % 8)) | (v & 1) << (7 - x % 8)); break;
        case 4:
            r[x / 2] = static_cast<std::uint8_t>(x % 2 ? (r[x / 2] & 0xF0) | (v & 15) : (r[x / 2] & 15) | v << 4);
            break;
        case 8: r[x] = static_cast<std::uint8_t>(v); break;
        default:
            r[3 * x] = static_cast<std::uint8_t>(v);
            r[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            r[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
        }
    }
    void set_palette(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        std::uint8_t* e = image.palette + 4 * i;
        e[0] = b;
        e[1] = g;
        e[2] = r;
    }
};

// Smooth gradients with some noise, so that every filter can win somewhere.
test_image make_image(int w, int h, int bits)
{
    test_image t(w, h, bits);
    std::uint32_t seed = 12345;
    for (int i = 0; bits != 24 && i < (1 << bits); ++i)  // duplicates for the reduction to fold
        t.set_palette(i, static_cast<std::uint8_t>(i * 7 % 64), static_cast<std::uint8_t>(i % 5 * 40),
                      static_cast<std::uint8_t>(i / 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245 + 12345;
            std::uint32_t noise = (seed >> 16) & 7;
            std::uint32_t v =
                bits == 24 ? ((x * 3 + noise) & 255) | ((y * 5) & 255) << 8 | ((x + y + noise * (y % 3)) & 255) << 16
                           : (x / 2 + y + noise * (x % 4 == 0)) % (1u << bits);
            t.set(x, y, v);
        }
    }
    return t;
}

// Every byte drawn at random: deflate finds nothing, so libdeflate stores
// most of it, and stored blocks fall in the middle of pieces.
test_image make_noise(int w, int h, int bits)
{
    test_image t = make_image(w, h, bits);
    std::uint32_t seed = 777;
    const std::uint64_t stride = row_stride(w, bits);
    for (std::uint64_t i = 0; i < stride * static_cast<std::uint64_t>(h); ++i) {
        seed = seed * 1103515245 + 12345;
        if (i / 600 % 2 == 0)  // compressible stretches between
            t.image.pixels[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    return t;
}

struct chunk {
    std::string type;
    bytes data;
};

std::vector<chunk> read_chunks(const bytes& file)
{
    std::vector<chunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                             std::size_t{file[at + 2]} << 8 | file[at + 3];
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// The result refers into the list passed in, so that list must outlive its use. Only the first
// IDAT is returned.
const bytes& idat_of(const std::vector<chunk>& chunks)
{
    for (const chunk& c : chunks)
        if (c.type == "IDAT")
            return c.data;
    throw std::runtime_error("no IDAT");
}

bytes inflate_all(const bytes& z)
{
    // The output has a fixed limit of 16 MiB; image data that inflates to more makes uncompress
    // fail and the helper throw.
    bytes out(1 << 24);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK)
        throw std::runtime_error("uncompress");
    out.resize(size);
    return out;
}

// zlib's inflate over the whole stream, which must end with its checksum.
bytes inflate_stream(const bytes& z)
{
    bytes out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("inflateInit");
    stream.next_in = const_cast<std::uint8_t*>(z.data());
    stream.avail_in = static_cast<uInt>(z.size());
    int result = Z_OK;
    while (result == Z_OK) {
        out.resize(out.size() + 4096);
        // The resize may have moved the buffer, so the output position is worked out again from
        // total_out on each round.
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    // Cuts off the unused end of the last 4096-byte step. The stream is released before the result
    // is tested, so the throw does not leak it. Truncated input ends the loop with an error code
    // other than Z_STREAM_END and is reported here.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("inflate");
    return out;
}

t_png_options settings_for(int depth, bool gray, bool interlace, int level = 6)
{
    t_png_options s;
    s.depth = static_cast<std::uint8_t>(gray ? 8 : depth);
    s.gray = gray;
    s.interlace = interlace;
    s.level = static_cast<std::uint8_t>(level);
    return s;
}

struct saved {
    bool ok = false;
    t_png_write_status status = t_png_write_status::ok;
    std::string path;
    bytes file;
};

saved save(const TempDir& dir, const t_png_options& s, const t_image& image, const std::string& comment = "",
           std::uint64_t piece_bytes = 0)
{
    saved out;
    out.path = dir.file("out" + std::to_string(std::rand()) + ".png");
    platform::File file = platform::File::create(out.path);
    t_png_writer writer{};
    writer.piece_bytes = piece_bytes;
    out.ok = png_write(writer, s, image, comment, file);
    out.status = writer.status;
    file.close();
    out.file = read_file_bytes(out.path);
    return out;
}

bool pngcheck_present() { return std::filesystem::exists("/usr/bin/pngcheck"); }

// The independent checker, when it is installed.
void expect_pngcheck_accepts(const std::string& path)
{
    // Without the tool this passes silently. The two tests that go through all the modes therefore
    // check for it once at their end, so that the gap shows up as a failure.
    if (pngcheck_present()) {
        EXPECT_EQ(std::system(("/usr/bin/pngcheck -q '" + path + "' > /dev/null").c_str()), 0) << path;
    }
}

std::uint8_t luminance(std::array<std::uint8_t, 3> rgb)
{
    return static_cast<std::uint8_t>((114 * rgb[2] + 587 * rgb[1] + 299 * rgb[0]) / 1000);
}

std::array<std::uint8_t, 3> source_rgb(const t_image& image, int x, int y)
{
    std::uint64_t stride = row_stride(image.width, image.bit_count);
    const std::uint8_t* r = image.pixels + (image.height - 1 - y) * stride;
    std::uint32_t v;
    switch (image.bit_count) {
    case 1: v = (r[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: v = (r[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
    case 8: v = r[x]; break;
    default: return {r[3 * x + 2], r[3 * x + 1], r[3 * x]};
    }
    const std::uint8_t* e = image.palette + 4 * v;
    return {e[2], e[1], e[0]};
}

}  // namespace

TEST(PngWrite, EveryModeRoundTripsInterlacedOrNotAndPassesPngcheck)
{
    TempDir dir;
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {1, 10}, {10, 1}, {37, 23}, {64, 9}};
    for (int bits : {1, 4, 8, 24}) {
        for (bool gray : {false, true}) {
            for (bool interlace : {false, true}) {
                for (auto [w, h] : sizes) {
                    SCOPED_TRACE(testing::Message() << bits << " bits, gray " << gray << ", interlace " << interlace
                                                    << ", " << w << " x " << h);
                    test_image source = make_image(w, h, bits);
                    saved out = save(dir, settings_for(bits, gray, interlace), source.image);
                    ASSERT_TRUE(out.ok);
                    expect_pngcheck_accepts(out.path);
                    loaded_png back;
                    load_png_file(out.path, back);
                    ASSERT_TRUE(back.ok) << static_cast<int>(back.status);
                    EXPECT_EQ(back.image.bit_count, gray ? 8 : bits);
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            auto want = source_rgb(source.image, x, y);
                            if (gray) {
                                std::uint8_t l = luminance(want);
                                ASSERT_EQ(back.value(x, y), l) << x << "," << y;
                            } else {
                                ASSERT_EQ(back.rgb(x, y), want) << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(pngcheck_present())
        << "pngcheck missing (scripts/install-deps.sh installs it): the files were only read back";
}

// The image data inflated from every mode, interlaced or not, at every level
// is what the writer gave when zlib compressed it (length and CRC-32 of the
// inflated bytes, recorded from that writer): changing the compressor
// changes nothing but the compressed bytes. The chunks other than IDAT do not
// change with the level either.
TEST(PngWrite, InflatedDataOfEveryModeAndLevelIsWhatTheZlibWriterGave)
{
    struct expected {
        std::size_t length;
        std::uint32_t crc;
    };
    struct mode_case {
        const char* name;
        int bits;
        bool gray;
        expected plain, interlaced;
    };
    const mode_case cases[] = {
        {"RGB", 24, false, {6808, 0x7f14b06d}, {6842, 0x4e034375}},
        {"gray from RGB", 24, true, {2294, 0xecdfce8f}, {2328, 0x312c9531}},
        {"gray from palette", 8, true, {2294, 0x172d3a4e}, {2328, 0xf5096972}},
        {"palette 1 bit", 1, false, {333, 0x4e36b174}, {367, 0x3b6a0dd0}},
        {"palette 4 bits", 4, false, {1184, 0xeab7135f}, {1218, 0x0a4969e9}},
        {"palette 8 bits", 8, false, {2294, 0x5354002c}, {2328, 0x7e5454aa}},
    };
    TempDir dir;
    for (const mode_case& c : cases) {
        test_image source = make_image(61, 37, c.bits);
        for (bool interlace : {false, true}) {
            const expected& want = interlace ? c.interlaced : c.plain;
            std::vector<chunk> level_0_chunks;
            for (int level = 0; level <= 9; ++level) {
                SCOPED_TRACE(testing::Message() << c.name << ", interlace " << interlace << ", level " << level);
                saved out = save(dir, settings_for(c.bits, c.gray, interlace, level), source.image);
                ASSERT_TRUE(out.ok);
                auto chunks = read_chunks(out.file);
                ASSERT_EQ(std::count_if(chunks.begin(), chunks.end(), [](const chunk& k) { return k.type == "IDAT"; }),
                          1);
                bytes inflated = inflate_stream(idat_of(chunks));
                auto crc = static_cast<std::uint32_t>(crc32(0, inflated.data(), static_cast<uInt>(inflated.size())));
                EXPECT_EQ(inflated.size(), want.length);
                EXPECT_EQ(crc, want.crc) << std::hex << "0x" << crc;
                if (level == 0)
                    level_0_chunks = chunks;
                ASSERT_EQ(chunks.size(), level_0_chunks.size());
                for (std::size_t i = 0; i < chunks.size(); ++i) {
                    EXPECT_EQ(chunks[i].type, level_0_chunks[i].type);
                    if (chunks[i].type != "IDAT") {
                        EXPECT_EQ(chunks[i].data, level_0_chunks[i].data) << chunks[i].type;
                    }
                }
                expect_pngcheck_accepts(out.path);
            }
        }
    }
    EXPECT_TRUE(pngcheck_present())
        << "pngcheck missing (scripts/install-deps.sh installs it): the files were only inflated";
}

bytes all_idat_data(const std::vector<chunk>& chunks)
{
    bytes data;
    for (const chunk& c : chunks)
        if (c.type == "IDAT")
            data.insert(data.end(), c.data.begin(), c.data.end());
    return data;
}

// Pieces of the filtered image compressed one by one and joined bit for bit
// make one zlib stream whose inflated data (checksum included) is what the
// writer gives in one piece, whatever bit the joins fall on: pieces of one
// row, of a prime size and of many rows, in every mode, interlaced or not,
// stored, fastest and best, on smooth rows and on rows of noise among
// smooth ones (stored blocks inside pieces). Each piece is an IDAT of its own; the IDATs are
// consecutive and the other chunks unchanged; pngcheck takes the file.
TEST(PngWrite, PiecesJoinIntoOneStreamWithTheSameInflatedData)
{
    TempDir dir;
    for (int bits : {24, 8, 4, 1}) {
        for (bool noise : {false, true}) {
            test_image source = noise ? make_noise(83, 41, bits) : make_image(83, 41, bits);
            for (bool interlace : {false, true}) {
                for (int level : {0, 1, 6, 9}) {
                    const t_png_options settings = settings_for(bits, false, interlace, level);
                    saved whole = save(dir, settings, source.image);
                    ASSERT_TRUE(whole.ok);
                    const auto whole_chunks = read_chunks(whole.file);
                    const bytes want = inflate_stream(idat_of(whole_chunks));
                    for (std::uint64_t piece : {1, 37, 257}) {
                        SCOPED_TRACE(testing::Message() << bits << " bits, noise " << noise << ", interlace "
                                                        << interlace << ", level " << level << ", pieces of " << piece);
                        saved out = save(dir, settings, source.image, "", piece);
                        ASSERT_TRUE(out.ok);
                        auto chunks = read_chunks(out.file);
                        const auto first =
                            std::find_if(chunks.begin(), chunks.end(), [](const chunk& k) { return k.type == "IDAT"; });
                        const auto after =
                            std::find_if(first, chunks.end(), [](const chunk& k) { return k.type != "IDAT"; });
                        EXPECT_GE(after - first, 2);
                        EXPECT_EQ(std::count_if(after, chunks.end(), [](const chunk& k) { return k.type == "IDAT"; }),
                                  0);
                        EXPECT_EQ(inflate_stream(all_idat_data(chunks)), want);
                        EXPECT_EQ(chunks.size() - static_cast<std::size_t>(after - first), whole_chunks.size() - 1);
                        expect_pngcheck_accepts(out.path);
                    }
                }
            }
        }
    }
}

// A photo-like gradient whose grain is drawn for each channel on its own,
// as a camera's is: the filtered rows are noise in a narrow range.
test_image make_grain(int w, int h)
{
    test_image t(w, h, 24);
    std::uint32_t seed = 4242;
    const auto grain = [&seed](int v) {
        seed = seed * 1664525 + 1013904223;
        return static_cast<std::uint32_t>(std::clamp(v + static_cast<int>(seed >> 29) - 4, 0, 255));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            t.set(x, y, grain(60 + x / 8) | grain(120 + y / 6) << 8 | grain(200 - (x + y) / 10) << 16);
    }
    return t;
}

// A desktop: a title bar, a side panel, and lines of "text" (short dark
// strokes drawn at random) on a light ground.
test_image make_screenshot(int w, int h)
{
    test_image t(w, h, 24);
    std::uint32_t seed = 99;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = 0xecf0f0;
            if (y < 30) {
                v = static_cast<std::uint32_t>(30 + x / 20) | static_cast<std::uint32_t>(60 + x / 25) << 8 | 140u << 16;
            } else if (x < 120) {
                v = x == 119 || y % 100 == 0 ? 0x787878 : 0xdcdcdc;
            } else if (y % 24 >= 6 && y % 24 < 18 && x > 130 && x < w - 20) {
                if (x % 9 == 0)
                    seed = seed * 1664525 + 1013904223;
                if ((seed >> (x % 9 + 8) & 3) == 0)
                    v = 0x202020;
            }
            t.set(x, y, v);
        }
    }
    return t;
}

// The size of zlib's deflate of the data: window_bits 15 for a zlib stream,
// -15 for raw deflate.
std::size_t zlib_size(const bytes& data, int level, int window_bits, int strategy)
{
    bytes out(compressBound(static_cast<uLong>(data.size())));
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    stream.next_in = const_cast<std::uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return stream.total_out;
}

// At every level the image data is no larger than zlib's at that level over
// the same filtered rows, and inflates to exactly those rows: on noise,
// where libdeflate's match finders lose to zlib's filtered strategy unless
// a piece goes through zlib's Huffman-only or run strategy, and on a
// screenshot, where libdeflate's lazy levels lose unless a piece that
// compresses well also takes the next level. Each picture is two pieces.
TEST(PngWrite, EveryLevelIsAtMostZlibsSizeOnNoiseAndScreenshots)
{
    TempDir dir;
    const struct {
        const char* name;
        test_image source;
    } pictures[] = {{"noise", make_grain(720, 500)}, {"screenshot", make_screenshot(720, 500)}};
    for (const auto& picture : pictures) {
        const saved stored = save(dir, settings_for(24, false, false, 0), picture.source.image);
        ASSERT_TRUE(stored.ok);
        const bytes rows = inflate_stream(all_idat_data(read_chunks(stored.file)));
        ASSERT_GT(rows.size(), png_piece_bytes);
        for (int level = 1; level <= 9; ++level) {
            SCOPED_TRACE(testing::Message() << picture.name << ", level " << level);
            const saved out = save(dir, settings_for(24, false, false, level), picture.source.image);
            ASSERT_TRUE(out.ok);
            const bytes data = all_idat_data(read_chunks(out.file));
            EXPECT_EQ(inflate_stream(data), rows);
            // What a PNG writer built on zlib makes of the same rows.
            EXPECT_LE(data.size(), zlib_size(rows, level, 15, Z_FILTERED));
        }
    }
}

// The estimates of zlib's Huffman-only and run strategies come within 3 %
// of what zlib makes: on narrow noise, on runs of every length (beyond the
// longest a run code takes, and of 1 and 2, which stay literals), and on
// data that is nearly all one value.
TEST(PngWrite, CheapStrategyEstimatesFollowZlib)
{
    std::uint32_t seed = 5;
    const auto next = [&seed] {
        seed = seed * 1664525 + 1013904223;
        return seed >> 8;
    };
    bytes narrow(300000), runs, skewed(300000);
    for (std::uint8_t& b : narrow)
        b = static_cast<std::uint8_t>(next() % 16);
    while (runs.size() < 300000)
        runs.insert(runs.end(), next() % 600 + 1, static_cast<std::uint8_t>(next()));
    for (std::uint8_t& b : skewed)
        b = next() % 10 == 0 ? static_cast<std::uint8_t>(next()) : 0;
    const struct {
        const char* name;
        const bytes& data;
    } cases[] = {{"narrow noise", narrow}, {"runs", runs}, {"nearly all zero", skewed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const t_deflate_estimates estimates = png_estimate_cheap_strategies(c.data.data(), c.data.size());
        const double huffman = double(estimates.huffman_only_bytes) / zlib_size(c.data, 6, -15, Z_HUFFMAN_ONLY);
        const double run = double(estimates.runs_bytes) / zlib_size(c.data, 6, -15, Z_RLE);
        EXPECT_NEAR(huffman, 1, 0.03);
        EXPECT_NEAR(run, 1, 0.03);
    }
}

// The disk fills a third of the way into the image data: the write that
// does not fit is one piece's IDAT (the writer has compressed at most one
// piece beyond what the disk took), it is the last write tried, and the
// writer says the write failed.
TEST(PngWrite, AFullDiskStopsTheWriterAtTheFirstPieceThatDoesNotFit)
{
    TempDir dir;
    test_image source = make_noise(400, 300, 24);
    constexpr std::uint64_t piece = 16 * 1024;
    const std::uint64_t whole = save(dir, settings_for(24, false, false), source.image, "", piece).file.size();
    ASSERT_GT(whole, 12 * piece);
    std::vector<t_recorded_write> writes;
    saved out;
    {
        RecordingSystemCalls calls;
        calls.disk_room = whole / 3;
        out = save(dir, settings_for(24, false, false), source.image, "", piece);
        writes = calls.writes();
    }
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, t_png_write_status::write_failed);
    ASSERT_FALSE(writes.empty());
    const auto failed =
        std::find_if(writes.begin(), writes.end(), [](const t_recorded_write& w) { return w.taken < 0; });
    ASSERT_NE(failed, writes.end());
    EXPECT_EQ(failed + 1, writes.end()) << "a write after the disk was full";
    // The one before it took the part that fitted, of the same IDAT data.
    ASSERT_NE(failed, writes.begin());
    const t_recorded_write& cut = *(failed - 1);
    EXPECT_EQ(cut.asked, cut.taken + failed->asked);
    EXPECT_LE(cut.asked, piece + piece / 16);
    std::uint64_t asked = 0;
    for (auto w = writes.begin(); w != failed; ++w)
        asked += w->asked;
    EXPECT_LE(asked, whole / 3 + piece + piece / 16);
    EXPECT_EQ(out.file.size(), whole / 3);
}

TEST(PngWrite, ChunkOrderAndCommentChunk)
{
    TempDir dir;
    test_image source = make_image(5, 5, 8);
    t_png_options s = settings_for(8, false, false);
    s.comment_on = true;
    saved with = save(dir, s, source.image, "a\r\nb");
    ASSERT_TRUE(with.ok);
    auto chunks = read_chunks(with.file);
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "tEXt");
    EXPECT_EQ(chunks[3].data, (bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', '\n', 'b'}));
    EXPECT_EQ(chunks[4].type, "IEND");
    expect_pngcheck_accepts(with.path);

    saved empty = save(dir, s, source.image, "");
    s.comment_on = false;
    saved off = save(dir, s, source.image, "text");
    for (const saved* none : {&empty, &off}) {
        auto types = read_chunks(none->file);
        ASSERT_EQ(types.size(), 4u);
        EXPECT_EQ(types[3].type, "IEND");
    }
    s.gray = true;
    auto gray = read_chunks(save(dir, s, source.image).file);
    ASSERT_EQ(gray.size(), 3u);
    EXPECT_EQ(gray[1].type, "IDAT");
}

TEST(PngWrite, HeaderFieldsFollowTheMode)
{
    TempDir dir;
    struct {
        int bits;
        bool gray;
        int color_type, bit_depth;
    } cases[] = {
        {24, false, 2, 8}, {24, true, 0, 8}, {1, false, 3, 1}, {4, false, 3, 4}, {8, false, 3, 8}, {4, true, 0, 8},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " gray " << c.gray);
        test_image source = make_image(6, 4, c.bits);
        for (bool interlace : {false, true}) {
            auto ihdr = read_chunks(save(dir, settings_for(c.bits, c.gray, interlace), source.image).file).at(0).data;
            EXPECT_EQ(ihdr, ihdr_data(6, 4, static_cast<std::uint8_t>(c.bit_depth),
                                      static_cast<std::uint8_t>(c.color_type), interlace));
        }
    }
}

TEST(PngWrite, PaletteReductionFoldsDuplicatesInOrderOfFirstAppearance)
{
    TempDir dir;
    test_image source(4, 1, 8);
    for (int i = 0; i < 256; ++i)  // 3 distinct colours: entry 0 black, then green and red
        source.set_palette(i, 0, 0, 0);
    // Even entries from 10 up are green and odd ones from 11 up are red, so first appearance gives
    // the order black 0, green 1, red 2.
    for (int i = 10; i < 256; i += 2)
        source.set_palette(i, 0, 200, 0);
    for (int i = 11; i < 256; i += 2)
        source.set_palette(i, 200, 0, 0);
    source.image.palette[4 * 3 + 3] = 99;  // the reserved byte does not count
    for (int x = 0; x < 4; ++x)
        source.set(x, 0, std::uint32_t(x == 0 ? 3 : 9 + x * 2));  // 3 → black, 11, 13 → red, 15 → red
    // Replaces the 11 set by the loop, so the row uses entries 3, 12, 13 and 15, which become 0,
    // 1, 2 and 2 after the filter byte.
    source.set(1, 0, 12);
    auto chunks = read_chunks(save(dir, settings_for(8, false, false), source.image).file);
    EXPECT_EQ(chunks.at(1).data, (bytes{0, 0, 0, 0, 200, 0, 200, 0, 0}));
    bytes rows = inflate_all(chunks.at(2).data);
    EXPECT_EQ(rows, (bytes{0, 0, 1, 2, 2}));

    // Two identical 1-bit entries still give a 2-entry PLTE.
    test_image mono(9, 2, 1);
    auto mono_chunks = read_chunks(save(dir, settings_for(1, false, false), mono.image).file);
    // Two black entries of three bytes. The parentheses matter: with braces this would be a vector
    // of the two bytes 6 and 0.
    EXPECT_EQ(mono_chunks.at(1).data, bytes(6, 0));
}

TEST(PngWrite, OddWidth4BitKeepsTheLastPixelInTheHighNibble)
{
    TempDir dir;
    test_image source(3, 1, 4);
    source.set_palette(0, 1, 1, 1);
    source.set_palette(5, 1, 1, 1);  // folds onto 0
    source.set_palette(7, 9, 9, 9);
    source.set(0, 0, 7);
    source.set(1, 0, 5);
    source.set(2, 0, 7);
    auto chunks = read_chunks(save(dir, settings_for(4, false, false), source.image).file);
    // Pixels 7, 5, 7 are renumbered 2, 0, 2. The first two pack into 0x20; the third has a byte to
    // itself, 2 in the high nibble and 0 in the low one.
    bytes rows = inflate_all(chunks.at(2).data);
    // Entries 1..4 are black and fold into one new entry 1; 5 → 0; 6 → 1; 7 → 2.
    EXPECT_EQ(rows, (bytes{0, 0x20, 0x20}));
}

TEST(PngWrite, PaletteRowsAlwaysUseFilterNoneAndTruecolourMixesFilters)
{
    TempDir dir;
    for (int bits : {1, 4, 8, 24}) {
        test_image source = make_image(40, 30, bits);
        // The chunk list is a temporary that lives to the end of this statement, long enough for
        // the reference idat_of returns into it.
        bytes rows = inflate_all(idat_of(read_chunks(save(dir, settings_for(bits, false, false), source.image).file)));
        // Bytes in one filtered row: the pixels rounded up to whole bytes, plus the filter type.
        // 40 pixels take 5 + 1 = 6 at 1 bit and 120 + 1 = 121 at 24 bits, so stepping by this
        // lands on each filter byte.
        std::uint64_t length = (40 * (bits == 24 ? 24 : bits) + 7) / 8 + 1;
        std::set<int> filters;
        for (std::uint64_t at = 0; at < rows.size(); at += length)
            filters.insert(rows[at]);
        if (bits == 24)
            EXPECT_GE(filters.size(), 3u);
        else
            EXPECT_EQ(filters, std::set<int>{0}) << bits;
    }
}

TEST(PngWrite, FilterChoiceScoresAndBreaksTiesTowardsTheLowerType)
{
    // First gray row, every pixel 100: Sub and Paeth both score width − 2.
    const std::uint64_t length = 8;
    // Six rows in one block: a zero row that serves as the prior row, then one row for each filter
    // type, with the raw row first. Index 0 in a row is the place of the filter type, so pixels
    // start at 1 and a length of 8 means 7 pixels.
    bytes storage(6 * length, 0);
    std::uint8_t* rows[5];
    for (int i = 0; i < 5; ++i)
        rows[i] = storage.data() + (i + 1) * length;
    const std::uint8_t* prior = storage.data();
    for (std::uint64_t i = 1; i < length; ++i)
        rows[0][i] = 100;
    EXPECT_EQ(png_choose_filter(rows, prior, length, 1), 1);
    // The call also fills the candidate rows. Sub keeps the first pixel, 100 - 0, and makes the
    // next 100 - 100 = 0. Paeth does the same here, as its predictor above a zero row is the left
    // pixel.
    EXPECT_EQ(rows[1][1], 100);
    EXPECT_EQ(rows[1][2], 0);
    EXPECT_EQ(rows[4][2], 0);

    // A prior row equal to the raw row: Up and Paeth give all zeros and tie;
    // the tie goes to Up.
    bytes prior_row(length, 0);
    for (std::uint64_t i = 1; i < length; ++i) {
        // Steps of 37 turn Sub into a row of equal 37s while Up leaves only zeros, so Up has to
        // beat a lower type outright and not just on a tie.
        rows[0][i] = static_cast<std::uint8_t>(37 * i);
        prior_row[i] = rows[0][i];
    }
    EXPECT_EQ(png_choose_filter(rows, prior_row.data(), length, 1), 2);

    // All scores 0 (no byte equals its predecessor): None.
    for (std::uint64_t i = 1; i < length; ++i)
        rows[0][i] = static_cast<std::uint8_t>(i * i * 41 + 7);
    // Under a zero prior row Up reproduces the raw row, so None and Up offer the same pixels and
    // the lower type must be returned.
    bytes zero(length, 0);
    EXPECT_EQ(png_choose_filter(rows, zero.data(), length, 1), 0);

    // A run of 253 scores 6 for None and Up (the byte before the run is the
    // filter type), Sub's zeros 5, Paeth 5: Up only ties None, so None.
    for (std::uint64_t i = 1; i < length; ++i)
        rows[0][i] = 253;
    bytes ones(length, 0);
    EXPECT_EQ(png_choose_filter(rows, ones.data(), length, 1), 0);
}

// Which filter each row of a truecolour picture gets when its Sub bytes are
// one value v throughout: Sub counts v from 254 to 3, Paeth (the same bytes
// under a flat row) also counts 253. Flat rows of level 20 come between the
// ramps, so Up and Average find nothing and Paeth predicts from the left.
TEST(PngWrite, EachRowsFilterFollowsTheScoringWindows)
{
    struct Case {
        int step;  // v, each pixel's level minus its left neighbour's
        int filter;
    };
    const Case cases[] = {
        {252, 0}, {253, 4}, {254, 1}, {255, 1}, {0, 1}, {1, 1}, {3, 1}, {4, 0},
    };
    constexpr int width = 20;
    constexpr std::uint32_t flat = 20;
    const int height = 1 + 2 * static_cast<int>(std::size(cases));
    test_image source(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int step = y % 2 ? cases[y / 2].step : 0;
            const auto level = y % 2 ? static_cast<std::uint32_t>(120 + (step > 127 ? step - 256 : step) * x) : flat;
            source.set(x, y, level * 0x010101u);
        }
    TempDir dir;
    const saved written = save(dir, settings_for(24, false, false), source.image);
    ASSERT_TRUE(written.ok);
    const bytes rows = inflate_all(idat_of(read_chunks(written.file)));
    const std::size_t length = 3 * width + 1;
    ASSERT_EQ(rows.size(), length * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        SCOPED_TRACE("row " + std::to_string(y) + (y % 2 ? ", step " + std::to_string(cases[y / 2].step) : ", flat"));
        EXPECT_EQ(rows[length * static_cast<std::size_t>(y)], y % 2 ? cases[y / 2].filter : 1);
    }
    loaded_png back;
    load_png_bytes(written.file, back);
    ASSERT_TRUE(back.ok);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(back.rgb(x, y), source_rgb(source.image, x, y)) << x << "," << y;
}

TEST(PngWrite, GrayIsTheLuminanceOfEachPixel)
{
    TempDir dir;
    test_image source(2, 1, 24);
    source.set(0, 0, 0x0A1428);  // B 40, G 20, R 10
    source.set(1, 0, 0xFFFFFF);
    bytes rows = inflate_all(read_chunks(save(dir, settings_for(24, true, false), source.image).file).at(1).data);
    ASSERT_EQ(rows.size(), 3u);
    std::uint8_t first = static_cast<std::uint8_t>((114 * 40 + 587 * 20 + 299 * 10) / 1000);
    // Whatever filter was chosen, undo it for the two bytes of a first row.
    std::uint8_t a = rows[1], b = rows[2];
    switch (rows[0]) {
    case 1:
    case 4: b = static_cast<std::uint8_t>(b + a); break;
    case 3: b = static_cast<std::uint8_t>(b + a / 2); break;
    default: break;
    }
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, 255);
}

TEST(PngWrite, LevelZeroStillWritesOneIdat)
{
    TempDir dir;
    test_image source = make_image(300, 300, 24);
    saved out = save(dir, settings_for(24, false, false, 0), source.image);
    ASSERT_TRUE(out.ok);
    auto chunks = read_chunks(out.file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].type, "IDAT");
    // Level 0 stores the data without compressing it. The rows come to 300 * (1 + 900) = 270300
    // bytes, more than the bound of 270000 and far more than one stored deflate block can hold,
    // yet they must still end up in a single chunk.
    EXPECT_GT(chunks[1].data.size(), 300u * 900u);
    expect_pngcheck_accepts(out.path);
}

TEST(PngWrite, RefusedSettingsAndDepths)
{
    TempDir dir;
    test_image source = make_image(4, 4, 8);
    // A depth without a mode writes nothing.
    saved odd = save(dir, settings_for(16, false, false), source.image);
    EXPECT_FALSE(odd.ok);
    // An empty file shows that the refusal comes before even the signature is written.
    EXPECT_TRUE(odd.file.empty());
    // An output depth that is not the bitmap's would read past its rows.
    saved mismatch = save(dir, settings_for(24, false, false), source.image);
    EXPECT_FALSE(mismatch.ok);
    EXPECT_TRUE(mismatch.file.empty());
    // Levels beyond 9 fail in deflateInit2.
    saved level = save(dir, settings_for(8, false, false, 10), source.image);
    EXPECT_FALSE(level.ok);
    // Only the result and the status are checked for this failure, not whether the file stayed
    // empty.
    EXPECT_EQ(level.status, t_png_write_status::deflate_failed);
}

TEST(PngWrite, SaveThroughTheContractEntry)
{
    TempDir dir;
    test_image source = make_image(16, 16, 24);
    std::string path = dir.file("plain.png");
    {
        platform::File file = platform::File::create(path);
        ASSERT_TRUE(png_save(settings_for(24, false, true), source.image, "", file));
    }
    platform::File in = platform::File::open_read(path);
    t_image back;
    ASSERT_EQ(png_load(back, in), t_png_read_status::ok);
    record_loaded_image(back);
    EXPECT_EQ(back.width, 16);
    EXPECT_EQ(back.bit_count, 24);
    EXPECT_EQ(std::memcmp(back.pixels, source.image.pixels, row_stride(16, 24) * 16), 0);
}

}  // namespace kelvane
