#include "tests/plugins/dng_writer.h"

#include <algorithm>
#include <fstream>

namespace kelvane {

namespace {

enum t_tiff_type : std::uint16_t { byte = 1, ascii = 2, short_ = 3, long_ = 4, rational = 5, srational = 10 };

struct Entry {
    std::uint16_t tag;
    t_tiff_type type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;  // little-endian, count values of the type
};

void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Entry shorts(std::uint16_t tag, std::vector<std::uint32_t> values)
{
    Entry entry{tag, short_, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values)
        put_le(entry.value, v, 2);
    return entry;
}

Entry longs(std::uint16_t tag, std::vector<std::uint32_t> values)
{
    Entry entry{tag, long_, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values)
        put_le(entry.value, v, 4);
    return entry;
}

Entry bytes(std::uint16_t tag, std::vector<std::uint8_t> values)
{
    return {tag, byte, static_cast<std::uint32_t>(values.size()), values};
}

Entry text(std::uint16_t tag, const std::string& value)
{
    std::vector<std::uint8_t> with_end(value.begin(), value.end());
    with_end.push_back(0);
    return {tag, ascii, static_cast<std::uint32_t>(with_end.size()), with_end};
}

// Fractions of a denominator of 10,000.
Entry fractions(std::uint16_t tag, t_tiff_type type, std::vector<double> values)
{
    Entry entry{tag, type, static_cast<std::uint32_t>(values.size()), {}};
    for (double v : values) {
        put_le(entry.value, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 10000)), 4);
        put_le(entry.value, 10000, 4);
    }
    return entry;
}

// Appends a directory (its entries sorted by tag) and the values that do
// not fit in its entries; returns its offset.
std::uint32_t put_directory(std::vector<std::uint8_t>& file, std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (file.size() % 2)
        file.push_back(0);
    const auto start = static_cast<std::uint32_t>(file.size());
    std::uint32_t extra = start + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::vector<std::uint8_t> values;
    put_le(file, entries.size(), 2);
    for (const Entry& entry : entries) {
        put_le(file, entry.tag, 2);
        put_le(file, entry.type, 2);
        put_le(file, entry.count, 4);
        if (entry.value.size() <= 4) {
            std::vector<std::uint8_t> inline_value = entry.value;
            inline_value.resize(4, 0);
            file.insert(file.end(), inline_value.begin(), inline_value.end());
        } else {
            put_le(file, extra + values.size(), 4);
            values.insert(values.end(), entry.value.begin(), entry.value.end());
            if (values.size() % 2)
                values.push_back(0);
        }
    }
    put_le(file, 0, 4);  // no next directory
    file.insert(file.end(), values.begin(), values.end());
    return start;
}

// The camera is linear sRGB: its matrix from XYZ is sRGB's.
const std::vector<double> xyz_to_camera = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};

}  // namespace

bool write_dng(const std::string& path, const DngContent& content)
{
    const RgbPicture& scene = content.scene;
    std::vector<std::uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // Red, green / green, blue: each sample the scene's channel at 12 bits,
    // seen through the camera's response.
    const auto mosaic_offset = static_cast<std::uint32_t>(file.size());
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            const int channel = (y % 2) + (x % 2);
            const double value = scene.rgb[(static_cast<std::size_t>(y) * scene.width + x) * 3 + channel] * 16.0 *
                                 content.neutral[channel];
            put_le(file, static_cast<std::uint32_t>(value), 2);
        }
    const auto mosaic_bytes = static_cast<std::uint32_t>(file.size()) - mosaic_offset;
    const auto preview_offset = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), content.preview_jpeg.begin(), content.preview_jpeg.end());

    const auto width = static_cast<std::uint32_t>(scene.width);
    const auto height = static_cast<std::uint32_t>(scene.height);
    std::vector<Entry> mosaic = {
        longs(254, {0}),
        longs(256, {width}),
        longs(257, {height}),
        shorts(258, {16}),
        shorts(259, {1}),
        shorts(262, {32803}),  // colour filter array
        longs(273, {mosaic_offset}),
        shorts(277, {1}),
        longs(278, {height}),
        longs(279, {mosaic_bytes}),
        shorts(284, {1}),
        shorts(33421, {2, 2}),
        bytes(33422, {0, 1, 1, 2}),
        longs(50717, {4095}),  // white level
    };
    std::vector<Entry> camera = {
        text(271, "Kelvane"),
        text(272, "Test camera"),
        shorts(274, {static_cast<std::uint32_t>(content.orientation)}),
        bytes(50706, {1, 4, 0, 0}),
        bytes(50707, {1, 1, 0, 0}),
        text(50708, "Kelvane Test camera"),
        fractions(50721, srational, xyz_to_camera),
        fractions(50728, rational, {content.neutral[0], content.neutral[1], content.neutral[2]}),
        shorts(50778, {21}),  // D65
    };
    std::uint32_t first;
    if (content.preview_jpeg.empty()) {
        mosaic.insert(mosaic.end(), camera.begin(), camera.end());
        first = put_directory(file, mosaic);
    } else {
        const std::uint32_t mosaic_directory = put_directory(file, mosaic);
        std::vector<Entry> preview = {
            longs(254, {1}),  // a reduced picture
            longs(256, {static_cast<std::uint32_t>(content.preview_width)}),
            longs(257, {static_cast<std::uint32_t>(content.preview_height)}),
            shorts(258, {8, 8, 8}),
            shorts(259, {7}),  // JPEG
            shorts(262, {6}),  // YCbCr
            longs(273, {preview_offset}),
            shorts(277, {3}),
            longs(278, {static_cast<std::uint32_t>(content.preview_height)}),
            longs(279, {static_cast<std::uint32_t>(content.preview_jpeg.size())}),
            shorts(284, {1}),
            longs(330, {mosaic_directory}),
        };
        preview.insert(preview.end(), camera.begin(), camera.end());
        first = put_directory(file, preview);
    }
    for (int i = 0; i < 4; ++i)
        file[4 + i] = static_cast<std::uint8_t>(first >> (8 * i));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out.good();
}

}  // namespace kelvane
