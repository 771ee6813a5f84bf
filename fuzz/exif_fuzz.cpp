// Reads any bytes as an EXIF TIFF structure and edits a copy as the JPEG
// writer and the lossless rotation do. A refused edit must leave the bytes
// as they were, and an edit to Orientation 1 must read back as upright.
#include "formats/exif.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> input(data, data + size);
    const t_orientation before = exif_orientation(input);
    std::vector<std::uint8_t> edited = input;
    t_exif_changes changes;
    changes.orientation = t_orientation::upright;
    changes.width = 4000;
    changes.height = 70000;  // too big for a SHORT: such a tag is left alone
    changes.drop_thumbnail = true;
    if (!exif_edit(edited, changes)) {
        if (edited != input)
            std::abort();
    } else if (before != t_orientation::upright && exif_orientation(edited) != t_orientation::upright) {
        std::abort();
    }
    return 0;
}
