// A plug-in folder per test, filled with copies of the test plug-ins, and
// the files those plug-ins read.
#pragma once

#include "records/image.h"
#include "records/plugin_scan.h"
#include "records/settings.h"
#include "platform/dynamic_library.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

class PluginFolder {
public:
    PluginFolder();

    // Copies the test plug-in <plugin>.spi in, as <as_name> when given.
    std::string add(const std::string& plugin, const std::string& as_name = "") const;
    const std::string& path() const { return folder_; }

    TempDir dir;  // the plug-in folder is dir/plugins; inputs go beside it
    t_settings settings;  // plugin_folder names the folder
    t_plugin_scan plugins;  // what scan() found
    // Scans settings.plugin_folder into plugins.
    void scan();

private:
    std::string folder_;
};

// Keeps a plug-in of the folder loaded, so that what its probe recorded
// outlives the host's own loads of the same library.
class HeldProbe {
public:
    explicit HeldProbe(const std::string& plugin_path);
    std::string log() const;
    int head_count() const;
    std::vector<std::uint8_t> head(int n) const;

private:
    platform::DynamicLibrary library_;
};

// A KVX file whose pixel (x, y from the top) has blue x, green y, red seed:
// read by the KVX plug-in and saved as BMP it gives make_bmp24(w, h, seed).
std::vector<std::uint8_t> kvx_file(std::uint32_t width, std::uint32_t height, std::uint8_t seed);

// A file for the raw plug-in, which returns the two blocks as given (an
// empty block: a null handle).
std::vector<std::uint8_t> raw_file(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits);
// A 40-byte bitmap information header.
std::vector<std::uint8_t> bitmap_header(std::int32_t width, std::int32_t height, std::uint16_t bit_count,
                                        std::uint32_t compression = 0);

// The image: its header, palette and pixels, as one byte vector.
std::vector<std::uint8_t> image_bytes(const t_image& image);

}  // namespace kelvane
