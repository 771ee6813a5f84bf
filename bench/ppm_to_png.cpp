// Reads a binary PPM of 8-bit samples (P6, as make_photo_ppm writes it) from
// standard input and writes it as an 8-bit RGB PNG with libpng, without
// colour chunks:
//   make_photo_ppm W H SEED | ppm_to_png OUT.png
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png < IN.ppm\n", argv[0]);
        return 2;
    }
    unsigned width = 0, height = 0, highest = 0;
    if (std::scanf("P6 %u %u %u", &width, &height, &highest) != 3 || highest != 255 || std::getchar() == EOF ||
        width == 0 || height == 0 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "not an 8-bit P6 PPM of at most 20000 x 20000\n");
        return 1;
    }
    std::vector<unsigned char> rgb(std::size_t{width} * height * 3);
    if (std::fread(rgb.data(), 1, rgb.size(), stdin) != rgb.size()) {
        std::fprintf(stderr, "the PPM ends early\n");
        return 1;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[1], 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], image.message);
        return 1;
    }
    return 0;
}
