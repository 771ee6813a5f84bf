/*
 * Builds the input for plug-in loading tests: a temporary folder holding copies of the test
 * plug-ins, byte vectors in the layouts those plug-ins read, and a view of what a plug-in
 * recorded. A test adds plug-ins first and scans afterwards, since the scan result is what loading
 * works from. A probe opened on the path returned by add reads its records through functions the
 * plug-in exports.
 */
#include "tests/formats/spi_fixture.h"

#include "formats/spi.h"

#include <filesystem>
#include <stdexcept>

namespace kelvane {

namespace {

// Stores the value low byte first, so 0x01020304 becomes 04 03 02 01. The vector must already
// reach at + 4, as nothing here grows it.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

PluginFolder::PluginFolder() : folder_(dir.file("plugins"))
{
    std::filesystem::create_directory(folder_);
    settings.plugin_folder = folder_;
}

void PluginFolder::scan() { spi_scan(plugins, settings.plugin_folder); }

std::string PluginFolder::add(const std::string& plugin, const std::string& as_name) const
{
    std::string target = folder_ + "/" + (as_name.empty() ? plugin + ".spi" : as_name);
    // Without an overwrite option copy_file throws when the target exists, so a second copy of one
    // plug-in needs its own as_name.
    std::filesystem::copy_file(std::string(KELVANE_TEST_PLUGIN_DIR) + "/" + plugin + ".spi", target);
    return target;
}

HeldProbe::HeldProbe(const std::string& plugin_path) : library_(platform::DynamicLibrary::open(plugin_path))
{
    // Only the log function is checked here; the head functions are looked up when called.
    if (!library_.symbol("test_probe_log"))
        throw std::runtime_error("no probe in " + plugin_path);
}

std::string HeldProbe::log() const { return reinterpret_cast<const char* (*)()>(library_.symbol("test_probe_log"))(); }

int HeldProbe::head_count() const { return reinterpret_cast<int (*)()>(library_.symbol("test_probe_head_count"))(); }

std::vector<std::uint8_t> HeldProbe::head(int n) const
{
    const auto* bytes = reinterpret_cast<const std::uint8_t* (*)(int)>(library_.symbol("test_probe_head"))(n);
    // Copies a fixed 2048 bytes, so the plug-in must keep at least that many for each head.
    return {bytes, bytes + 2048};
}

std::vector<std::uint8_t> kvx_file(std::uint32_t width, std::uint32_t height, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(12);
    bytes[0] = 'K';
    bytes[1] = 'V';
    bytes[2] = 'X';
    bytes[3] = '1';
    put_u32(bytes, 4, width);
    put_u32(bytes, 8, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), seed});
    return bytes;
}

std::vector<std::uint8_t> raw_file(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits)
{
    std::vector<std::uint8_t> bytes{'R', 'A', 'W', '1', 0, 0, 0, 0, 0, 0, 0, 0};
    put_u32(bytes, 4, static_cast<std::uint32_t>(info.size()));
    put_u32(bytes, 8, static_cast<std::uint32_t>(bits.size()));
    bytes.insert(bytes.end(), info.begin(), info.end());
    bytes.insert(bytes.end(), bits.begin(), bits.end());
    return bytes;
}

std::vector<std::uint8_t> bitmap_header(std::int32_t width, std::int32_t height, std::uint16_t bit_count,
                                        std::uint32_t compression)
{
    std::vector<std::uint8_t> header(40);
    put_u32(header, 0, 40);
    // The cast keeps the bit pattern of a negative size: a height of -2 is stored as 0xFFFFFFFE, a
    // top-down bitmap.
    put_u32(header, 4, static_cast<std::uint32_t>(width));
    put_u32(header, 8, static_cast<std::uint32_t>(height));
    header[12] = 1;
    header[14] = static_cast<std::uint8_t>(bit_count);
    header[15] = static_cast<std::uint8_t>(bit_count >> 8);
    put_u32(header, 16, compression);
    return header;
}

std::vector<std::uint8_t> image_bytes(const t_image& image)
{
    std::vector<std::uint8_t> bytes(image.header, image.header + bitmap_header_size + palette_bytes(image.bit_count));
    const std::size_t rows = row_stride(image.width, image.bit_count) * static_cast<std::size_t>(image.height);
    // Rows are copied from their own pointer because a gap may separate them from the palette; the
    // result leaves it out.
    bytes.insert(bytes.end(), image.pixels, image.pixels + rows);
    return bytes;
}

}  // namespace kelvane
