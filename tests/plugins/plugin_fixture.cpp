/*
 * Makes the test pictures, runs command-line tools on them and brings every result into one form,
 * RgbPicture, so that two decodings can be compared sample by sample. One path goes through
 * write_ppm, run_tool and read_netpbm; the other through spi_load with the shared plug-in scan and
 * then picture_of. Tool and reference file errors are recorded as failures of the running test,
 * while a file the plug-ins refuse just gives a picture of width 0.
 */
#include "tests/plugins/plugin_fixture.h"

#include "formats/spi.h"
#include "platform/paths.h"
#include "records/settings.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace kelvane {

// Both sides must be at least 2, since the gradients divide by width - 1 and height - 1 to reach
// exactly 255 in the last column and row.
RgbPicture source_picture(int width, int height)
{
    RgbPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            pixel[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            // A hard edge down the middle, and a light square.
            pixel[2] = x < width / 2 ? 40 : 200;
            if (x >= 4 && x < 12 && y >= 4 && y < 12)
                pixel[0] = pixel[1] = pixel[2] = 230;
        }
    return picture;
}

void write_ppm(const std::string& path, const RgbPicture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
}

namespace {

// The next header word of a PPM or PGM, comments skipped.
std::string next_word(std::istream& in)
{
    std::string word;
    while (in >> word) {
        if (word[0] != '#')
            return word;
        // The word read may be only the start of the comment, so the rest of its line goes too.
        std::string rest;
        std::getline(in, rest);
    }
    return {};
}

}  // namespace

RgbPicture read_netpbm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    int width = 0, height = 0, depth = 0, maximum = 0;
    if (magic == "P6" || magic == "P5") {
        width = std::stoi(next_word(in));
        height = std::stoi(next_word(in));
        maximum = std::stoi(next_word(in));
        depth = magic == "P6" ? 3 : 1;
        // Exactly one whitespace byte ends the header. Skipping more could swallow first samples
        // that happen to have the value of a space or newline.
        in.get();
    } else if (magic == "P7") {
        for (std::string key; in >> key && key != "ENDHDR";) {
            std::string value;
            in >> value;
            if (key == "WIDTH")
                width = std::stoi(value);
            if (key == "HEIGHT")
                height = std::stoi(value);
            if (key == "DEPTH")
                depth = std::stoi(value);
            if (key == "MAXVAL")
                maximum = std::stoi(value);
        }
        in.get();
    }
    RgbPicture picture;
    const int sample_bytes = maximum > 255 ? 2 : 1;
    // An unknown magic leaves all four numbers at 0 and so is refused here as well.
    if (width < 1 || height < 1 || depth < 1 || depth > 4 || (maximum != 255 && maximum != 65535)) {
        ADD_FAILURE() << path << ": not a netpbm file the tests read (" << magic << ")";
        return picture;
    }
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * depth * sample_bytes);
    if (!in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()))) {
        ADD_FAILURE() << path << ": cut short";
        return picture;
    }
    picture = {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    // Depths 1 and 2 are gray without and with alpha: the one gray sample fills all three
    // channels. Depths 3 and 4 give their first three samples.
    const int colours = depth >= 3 ? 3 : 1;
    // Netpbm stores 16-bit samples high byte first, so the index of a sample's first byte picks
    // the high one. With depth 4 and 16 bits, green of pixel 2 is at (2 * 4 + 1) * 2 = 18.
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        for (int c = 0; c < 3; ++c)
            picture.rgb[i * 3 + c] = samples[(i * depth + (colours == 3 ? c : 0)) * sample_bytes];
    return picture;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

void run_tool(const std::string& command)
{
    // Only the first word is looked up. For a command starting with "cd" that is the shell's
    // builtin, which "command -v" finds too; a missing later program shows up through the exit
    // status.
    const std::string program = command.substr(0, command.find(' '));
    if (std::system(("command -v " + program + " > /dev/null").c_str()) != 0) {
        ADD_FAILURE() << program << " is not installed: run scripts/install-deps.sh";
        return;
    }
    std::string output;
    // The parentheses make the redirection cover the whole list or pipeline; without them it would
    // apply to the last command alone.
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
}

// The shipped plug-ins as the programs find them, scanned once.
const t_plugin_scan& shipped_plugins()
{
    // A function's static is initialised once even when threads arrive together, and the returned
    // reference stays good until the process exits.
    static const t_plugin_scan plugins = [] {
        t_plugin_scan scanned;
        scanned.program_folder = KELVANE_SHIPPED_PLUGIN_DIR;
        spi_scan(scanned, "");
        return scanned;
    }();
    // Checked on each call, outside the initialiser, so every test that uses an incomplete set
    // fails, not just the first one.
    EXPECT_EQ(plugins.program_names.size(), std::size_t{KELVANE_SHIPPED_PLUGIN_COUNT})
        << "the shipped plug-ins are not all built";
    return plugins;
}

RgbPicture picture_of(const t_image& image)
{
    RgbPicture picture{image.width, image.height,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height * 3)};
    const std::uint64_t stride = row_stride(image.width, image.bit_count);
    for (int y = 0; y < image.height; ++y) {
        // Image rows are stored bottom first: with a height of 37, y = 0 reads stored row 36.
        const std::uint8_t* row = image.pixels + (image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            // Palette entries take 4 bytes and 24-bit pixels 3, both in the order blue, green,
            // red, which the assignments below reverse.
            const std::uint8_t* bgr = image.bit_count == 8 ? image.palette + 4 * row[x] : row + 3 * x;
            EXPECT_TRUE(image.bit_count == 8 || image.bit_count == 24) << image.bit_count;
            std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    return picture;
}

RgbPicture load_through_plugins(const std::string& path, const t_load_options& options)
{
    t_image image;
    if (spi_load(image, shipped_plugins(), path, options).status != t_spi_status::ok)
        return {};
    record_loaded_image(image);
    // picture_of copies the samples into its own vector, so the result outlives the image released
    // next.
    RgbPicture picture = picture_of(image);
    release_image(image);
    return picture;
}

ShrinkingLoad load_shrinking_first(const std::string& path, t_shrink_method method, t_size_rule rule, std::int32_t size)
{
    const t_shrink_options shrink{.rule = rule, .size = size};
    t_load_options options;
    // The shrink request is passed for every method; this flag alone tells on_load from the
    // others.
    options.scaled_decode = method == t_shrink_method::on_load;
    t_image image;
    if (spi_load(image, shipped_plugins(), path, options, shrink).status != t_spi_status::ok)
        return {};
    record_loaded_image(image);
    ShrinkingLoad loaded{picture_of(image), image.extras.shrink_width, image.extras.shrink_height};
    release_image(image);
    return loaded;
}

// Two empty pictures differ by 0, so a test has to check that its picture was loaded before it
// relies on this result.
int largest_difference(const RgbPicture& a, const RgbPicture& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // 256 is more than two bytes can differ by, so it exceeds any tolerance up to 255 too.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
    return largest;
}

std::string truncated_copy(TempDir& dir, const std::string& path, double kept_fraction)
{
    auto bytes = read_file_bytes(path);
    // The size is rounded down: 1000 bytes at 0.5 leave 500, under a name starting "cut_50_".
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * kept_fraction));
    return dir.write("cut_" + std::to_string(static_cast<int>(kept_fraction * 100)) + "_" + last_component(path),
                     bytes);
}

std::string damaged_copy(TempDir& dir, const std::string& path, double from_fraction, double to_fraction)
{
    auto bytes = read_file_bytes(path);
    // The range is half open: from 0.3 to 0.7 of 1000 bytes, 300 to 699 change. XOR with a nonzero
    // value alters each of them, whatever it held, and the file keeps its length.
    for (std::size_t i = static_cast<std::size_t>(static_cast<double>(bytes.size()) * from_fraction);
         i < static_cast<std::size_t>(static_cast<double>(bytes.size()) * to_fraction); ++i)
        bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ 0x5A);
    return dir.write("damaged_" + std::to_string(static_cast<int>(from_fraction * 100)) + "_" + last_component(path),
                     bytes);
}

}  // namespace kelvane
