// Writes a camera raw file for bench/raw_preview_batch.sh: a DNG whose
// mosaic samples the binary PPM given (8-bit, as make_photo_ppm writes it)
// and which carries the JPEG given as its preview, of the PPM's size.
//
//   make_raw_dng PHOTO.ppm PREVIEW.jpg OUT.dng
#include "tests/plugins/dng_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

bool read_ppm(const char* path, kelvane::RgbPicture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255 ||
        picture.width < 1 || picture.height < 1)
        return false;
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size())));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PHOTO.ppm PREVIEW.jpg OUT.dng\n", argv[0]);
        return 2;
    }
    kelvane::DngContent content;
    if (!read_ppm(argv[1], content.scene)) {
        std::fprintf(stderr, "%s: not an 8-bit binary PPM\n", argv[1]);
        return 1;
    }
    std::ifstream preview(argv[2], std::ios::binary);
    content.preview_jpeg.assign(std::istreambuf_iterator<char>(preview), {});
    content.preview_width = content.scene.width;
    content.preview_height = content.scene.height;
    if (content.preview_jpeg.empty() || !kelvane::write_dng(argv[3], content)) {
        std::fprintf(stderr, "%s: not written\n", argv[3]);
        return 1;
    }
    return 0;
}
