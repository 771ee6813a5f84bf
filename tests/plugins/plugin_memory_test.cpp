// The memory a file will take is charged to the run's budget from its
// header, before the reader's library allocates it: for every shipped
// plug-in through GetPictureCost, for JPEG from its frame header. A file
// whose charge does not fit beside the others waits before anything of it
// is allocated.
#include "formats/jpeg.h"
#include "formats/spi.h"
#include "formats/spi_library.h"
#include "platform/file_system.h"
#include "records/image_budget.h"
#include "tests/plugins/bomb_files.h"
#include "tests/plugins/dng_writer.h"
#include "tests/plugins/plugin_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace kelvane {

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t plenty = std::uint64_t{1} << 40;

std::uint64_t three_blocks(std::int32_t width, std::int32_t height)
{
    return image_blocks_per_file * *image_block_size(bitmap_header_size, width, height, 24);
}

// Bytes of this process in memory now.
std::uint64_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

TEST(PluginMemory, EveryReaderChargesFromTheHeaderBeforeItDecodes)
{
    struct t_case {
        const char* name;
        t_bomb bytes;
        std::int32_t width;
        std::int32_t height;
    };
    const t_case cases[] = {
        {"gif", gif_bomb(3000, 2000), 3000, 2000},
        {"webp", webp_bomb(3000, 2000), 3000, 2000},
        {"jxl", jxl_bomb(3000, 2000), 3000, 2000},
        {"jpeg", progressive_jpeg_bomb(3000, 2000), 3000, 2000},
    };
    TempDir dir;
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        t_image_budget budget(plenty);
        t_budget_claim claim(budget);
        t_image image;
        if (std::string(c.name) == "jpeg") {
            auto file = platform::File::open_read(path);
            jpeg_load(image, file);
            // Every coefficient (4:2:0: one and a half blocks of 128 bytes
            // per 64 pixels) beside the block.
            EXPECT_GE(claim.charged(), 3000u * 2000 / 64 * 3 / 2 * 128 + three_blocks(3000, 2000) / 3);
        } else {
            // The data after the header is missing: the reading fails, after
            // the charge.
            EXPECT_NE(spi_load(image, shipped_plugins(), path).status, t_spi_status::ok);
        }
        EXPECT_GE(claim.charged(), three_blocks(c.width, c.height));
        release_image(image);
    }
}

// The GIF plug-in fills its 4000 x 4000 canvas (64 MB) before it decodes a
// line: while the budget is held by another file, none of it is there.
TEST(PluginMemory, AFileWaitsForRoomBeforeItsPluginAllocates)
{
    TempDir dir;
    const std::string path = dir.write("canvas.gif", gif_bomb(4000, 4000));
    t_image_budget budget(three_blocks(4000, 4000) + three_blocks(4000, 4000) / 2);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread other([&] {
        t_budget_claim claim(budget);
        charge_image_budget_ahead(three_blocks(4000, 4000));
        held = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    while (!held)
        std::this_thread::sleep_for(1ms);
    // The plug-ins are scanned and loaded before the file's turn comes.
    const t_plugin_scan& plugins = shipped_plugins();
    const std::uint64_t before = resident_bytes();
    std::atomic<bool> loaded{false};
    std::thread reader([&] {
        t_budget_claim claim(budget);
        t_image image;
        spi_load(image, plugins, path);
        loaded = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(loaded);
    EXPECT_LT(resident_bytes(), before + (std::uint64_t{16} << 20));
    release = true;
    other.join();
    reader.join();
    EXPECT_TRUE(loaded);
}

// A later page or image larger than the first is charged by its own size,
// not by the first one's.
TEST(PluginMemory, ALaterFrameIsChargedByItsOwnSize)
{
    TempDir dir;
    run_tool("convert-im6.q16 -size 8x6 xc:red -size 1200x800 xc:lime " + quoted(dir.file("pages.tif")));
    run_tool("convert-im6.q16 -size 16x16 xc:red " + quoted(dir.file("small.png")) +
             " && convert-im6.q16 -size 1200x800 xc:lime " + quoted(dir.file("large.png")) + " && heif-enc -q 30 " +
             quoted(dir.file("small.png")) + " " + quoted(dir.file("large.png")) + " -o " +
             quoted(dir.file("images.heic")) + " > /dev/null");
    for (const auto& [name, first_width] : {std::pair{"pages.tif", 8}, std::pair{"images.heic", 16}}) {
        SCOPED_TRACE(name);
        std::uint64_t charged[2] = {};
        for (std::uint32_t frame = 0; frame < 2; ++frame) {
            t_image_budget budget(plenty);
            t_budget_claim claim(budget);
            t_load_options options;
            options.frame = frame;
            t_image image;
            EXPECT_EQ(spi_load(image, shipped_plugins(), dir.file(name), options).status, t_spi_status::ok);
            EXPECT_EQ(image.width, frame == 0 ? first_width : 1200);
            charged[frame] = claim.charged();
            release_image(image);
        }
        EXPECT_LT(charged[0], three_blocks(1200, 800));
        EXPECT_GE(charged[1], three_blocks(1200, 800));
    }
}

// Files of a few bytes declaring pictures of gigabytes are refused from
// their headers, before anything is charged or decoded; without the limit
// (PixPerByte=0) the same header is read on.
TEST(PluginMemory, APictureDeclaringFarMoreThanItsBytesIsRefusedBeforeDecoding)
{
    struct t_case {
        const char* name;
        t_bomb bytes;
    };
    const t_case cases[] = {
        {"gif", gif_bomb(32767, 32767)},
        {"webp", webp_bomb(16383, 16383)},
        {"jxl", jxl_bomb(30000, 30000)},
        {"jpeg", progressive_jpeg_bomb(30000, 30000)},
        // Past the never-refused size, so that the limit alone refuses it.
        {"small gif", gif_bomb(5000, 4000)},
    };
    TempDir dir;
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        t_load_options options;
        options.pixels_per_byte = 4096;
        options.file_bytes = c.bytes.size();
        t_image_budget budget(plenty);
        t_budget_claim claim(budget);
        t_image image;
        t_failure failure;
        if (std::string(c.name) == "jpeg") {
            auto file = platform::File::open_read(path);
            failure = failure_of(jpeg_load(image, file, options));
        } else {
            failure = failure_of(spi_load(image, shipped_plugins(), path, options));
        }
        EXPECT_EQ(failure.reason, failure_reason::too_many_pixels);
        EXPECT_EQ(failure_text(failure), "declares more pixels than PixPerByte allows for the file's size");
        EXPECT_EQ(claim.charged(), 0u);
    }
    TempDir other;
    const t_bomb small = gif_bomb(5000, 4000);
    t_load_options unlimited;
    unlimited.file_bytes = small.size();
    t_image image;
    // Without the limit the plug-in reads it, and finds its data missing.
    EXPECT_EQ(spi_load(image, shipped_plugins(), other.write("small.gif", small), unlimited).status,
              t_spi_status::damaged);
}

// libheif makes a grid's or an overlay's whole picture, of the size its own
// description gives, before it decodes a tile. One far larger than the
// picture its file declares (and the host charged) is refused as too large
// before libheif allocates it; one of the declared size is read on, and its
// tiles, which are no AV1, found damaged.
TEST(PluginMemory, AHeifPictureMadeOfTilesLargerThanDeclaredIsRefusedBeforeLibheifMakesIt)
{
    struct t_case {
        const char* name;
        t_bomb bytes;
        t_spi_status status;
    };
    const t_case cases[] = {
        {"grid.avif", avif_grid_bomb(20000, 20000, 64, 64), t_spi_status::too_large},
        {"overlay.avif", avif_grid_bomb(20000, 20000, 64, 64, true), t_spi_status::too_large},
        {"wide.avif", avif_grid_bomb(400000, 64, 64, 64), t_spi_status::too_large},
        {"honest.avif", avif_grid_bomb(128, 128, 128, 128), t_spi_status::damaged},
        {"honest overlay.avif", avif_grid_bomb(128, 128, 128, 128, true), t_spi_status::damaged},
    };
    TempDir dir;
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        t_load_options options;
        options.file_bytes = c.bytes.size();
        t_image image;
        const t_spi_outcome outcome = spi_load(image, shipped_plugins(), dir.write(c.name, c.bytes), options);
        EXPECT_EQ(outcome.status, c.status);
        if (c.status == t_spi_status::too_large) {
            EXPECT_EQ(failure_text(failure_of(outcome)), "image too large for memory");
        }
    }
}

// The limit the host gives is the plug-in's bound to the byte: a grid of
// 2000 x 2000 under a 64 x 64 image takes the file and twice its three
// planes of 8 bits, as an image of its size would.
TEST(PluginMemory, TheHeifReaderHoldsLibheifToTheHostsLimitToTheByte)
{
    TempDir dir;
    const t_bomb grid = avif_grid_bomb(2000, 2000, 64, 64);
    const std::string path = dir.write("grid.avif", grid);
    auto heif = spi_open(KELVANE_SHIPPED_PLUGIN_DIR, "heif.spi", true);
    ASSERT_TRUE(heif && heif->get_picture_ex);
    const std::uint64_t planes = grid.size() + std::uint64_t{2000} * 2000 * 3 * 2;
    struct t_case {
        std::uint64_t limit;
        int result;
    };
    for (const t_case& c : {t_case{planes - 1, KELVANE_SPI_NO_MEMORY}, t_case{planes, KELVANE_SPI_BROKEN_DATA},
                            t_case{0, KELVANE_SPI_BROKEN_DATA}}) {
        SCOPED_TRACE(c.limit);
        kelvane_spi_picture picture{};
        picture.size = sizeof picture;
        picture.memory_limit = c.limit;
        EXPECT_EQ(heif->get_picture_ex(path.c_str(), 0, &picture, nullptr, 0), c.result);
    }
}

// Every reader holds its library to the limit the host gives, checked from
// the headers before the library allocates: the limit the host gives for
// the file's cost reads it, a limit a byte below the cost refuses it as too
// large, and nothing is handed over.
TEST(PluginMemory, EachReaderHoldsItsLibraryToTheHostsLimitBeforeItDecodes)
{
    struct t_case {
        const char* plugin;
        const char* name;
        const char* make;  // shell commands making the file from source.png
    };
    const t_case cases[] = {
        {"gif.spi", "a.gif", "convert-im6.q16 source.png a.gif"},
        {"gif.spi", "clear.gif", "convert-im6.q16 source.png -transparent black a.gif && mv a.gif clear.gif"},
        {"webp.spi", "lossy.webp", "cwebp -quiet -q 80 source.png -o lossy.webp"},
        {"webp.spi", "lossless.webp", "cwebp -quiet -lossless source.png -o lossless.webp"},
        {"webp.spi", "animated.webp", "img2webp -loop 0 -lossy source.png source.png -o animated.webp"},
        {"jxl.spi", "a.jxl", "cjxl source.png a.jxl -d 1 --quiet"},
        {"jp2.spi", "a.jp2", "opj_compress -i source.png -o a.jp2 > /dev/null"},
        {"jp2.spi", "tiles.j2k", "opj_compress -i source.png -t 16,16 -n 3 -o tiles.j2k > /dev/null"},
        {"heif.spi", "a.heic", "heif-enc -q 80 source.png -o a.heic > /dev/null"},
        {"heif.spi", "a.avif", "heif-enc -A -q 80 source.png -o a.avif > /dev/null"},
        {"tiff.spi", "a.tif", "convert-im6.q16 source.png -compress lzw a.tif"},
        {"raw.spi", "a.dng", ""},  // written below
    };
    TempDir dir;
    write_ppm(dir.file("source.ppm"), source_picture(61, 37));
    run_tool("cd " + quoted(dir.path()) + " && convert-im6.q16 source.ppm source.png");
    // LibRaw takes mosaics of 22 rows and more.
    DngContent dng;
    dng.scene = source_picture(24, 22);
    ASSERT_TRUE(write_dng(dir.file("a.dng"), dng));
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.make != '\0')
            run_tool("cd " + quoted(dir.path()) + " && " + c.make);
        const std::string path = dir.file(c.name);
        auto plugin = spi_open(KELVANE_SHIPPED_PLUGIN_DIR, c.plugin, true);
        ASSERT_TRUE(plugin && plugin->get_picture_cost && plugin->get_picture_ex);
        kelvane_spi_cost cost{};
        cost.size = sizeof cost;
        ASSERT_EQ(plugin->get_picture_cost(path.c_str(), 0, &cost), KELVANE_SPI_OK);
        struct t_limit {
            std::uint64_t bytes;
            int result;
        };
        for (const t_limit& limit :
             {t_limit{library_memory_cap(cost.peak_bytes), KELVANE_SPI_OK}, t_limit{cost.peak_bytes, KELVANE_SPI_OK},
              t_limit{cost.peak_bytes - 1, KELVANE_SPI_NO_MEMORY}}) {
            SCOPED_TRACE(limit.bytes);
            kelvane_spi_picture picture{};
            picture.size = sizeof picture;
            picture.memory_limit = limit.bytes;
            EXPECT_EQ(plugin->get_picture_ex(path.c_str(), 0, &picture, nullptr, 0), limit.result);
            EXPECT_EQ(picture.bitmap != nullptr, limit.result == KELVANE_SPI_OK);
            std::free(picture.bitmap_info);
            std::free(picture.bitmap);
            std::free(picture.colour.icc);
        }
    }
}

std::map<std::string, std::vector<std::uint8_t>> folder_bytes(const std::string& folder)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = read_file_bytes(entry.path().string());
    return files;
}

// Under a memory limit of 48 MiB (a budget of 24 MiB), every file of a mixed
// folder is charged more than half the budget, and one more than all of
// it: eight at once, the files wait for each other (the largest until it
// is alone) and their libraries are held to the same caps, so every file
// converts, to the same bytes as one after another.
TEST(PluginMemory, UnderALimitEightAtOnceConvertWhatOneAtATimeConverts)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    write_ppm(dir.file("photo.ppm"), source_picture(1600, 1200));
    write_ppm(dir.file("large.ppm"), source_picture(2400, 1800));
    const std::string made[] = {
        "cjpeg -quality 85 photo.ppm > in/a.jpg",
        "cjpeg -quality 85 -progressive photo.ppm > in/b.jpg",
        "convert-im6.q16 photo.ppm in/c.png",
        "convert-im6.q16 photo.ppm in/d.gif",
        "cwebp -quiet -q 80 photo.ppm -o in/e.webp",
        "convert-im6.q16 photo.ppm photo.png && heif-enc -q 60 photo.png -o in/f.heic > /dev/null",
        "cjxl photo.png in/g.jxl -d 2 --quiet",
        "opj_compress -i photo.ppm -r 20 -o in/h.jp2 > /dev/null",
        "convert-im6.q16 large.ppm in/i.png",
    };
    for (const std::string& command : made)
        run_tool("cd " + quoted(dir.path()) + " && " + command);
    std::map<std::string, std::vector<std::uint8_t>> outputs[2];
    const int jobs[] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(jobs[i]);
        const std::string out = dir.file("out" + std::to_string(jobs[i]));
        std::filesystem::create_directory(out);
        const std::string command = "KELVANE_MEMORY_LIMIT=48M LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                                    "/batch/kelvane-batch --settings " + quoted(dir.file("none.ini")) + " -j " +
                                    std::to_string(jobs[i]) + " " + quoted(dir.file("in")) + " " + quoted(out) + " > " +
                                    quoted(dir.file("stdout")) + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_all(dir.file("stdout"));
        EXPECT_EQ(read_all(dir.file("stdout")), "Input files  9\nOutput files  9\n");
        outputs[i] = folder_bytes(out);
    }
    EXPECT_EQ(outputs[0].size(), 9u);
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

}  // namespace

}  // namespace kelvane
