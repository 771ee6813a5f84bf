// Small DNG files written byte by byte: a Bayer mosaic of 12-bit samples
// made from a picture, the camera's white balance and orientation in its
// tags, and optionally a preview JPEG in the first directory with the
// mosaic in a sub-directory, as cameras store them. Used by the tests and
// by the RAW benchmark, without the test framework.
#pragma once

#include "tests/plugins/plugin_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

struct DngContent {
    RgbPicture scene;  // sampled through the red, green, green, blue mosaic
    int orientation = 1;  // the TIFF Orientation tag
    // The camera's neutral (AsShotNeutral): red, green, blue responses to gray.
    double neutral[3] = {0.5, 1.0, 0.8};
    std::vector<std::uint8_t> preview_jpeg;  // none when empty
    int preview_width = 0;
    int preview_height = 0;
};

// False when the file could not be written.
bool write_dng(const std::string& path, const DngContent& content);

}  // namespace kelvane
