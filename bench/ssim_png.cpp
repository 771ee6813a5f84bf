// SSIM of two PNG files of one size: the mean over 8 x 8 windows, 4 pixels
// apart, of the luma (BT.601 weights), with the usual constants for 8-bit
// samples. Prints the value with six decimals.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

bool read_luma(const char* path, std::vector<double>& luma, unsigned& width, unsigned& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    // The format is set between the two read calls: the first has filled in the header fields, and
    // the second converts the pixels to what is asked for here. The buffer size depends on it too.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    width = image.width;
    height = image.height;
    luma.resize(std::size_t{width} * height);
    // The weights add up to 1, so luma stays within 0 to 255: pure red (255, 0, 0) gives 76.245.
    for (std::size_t i = 0; i < luma.size(); ++i)
        luma[i] = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s A.png B.png\n", argv[0]);
        return 2;
    }
    std::vector<double> a, b;
    unsigned aw = 0, ah = 0, bw = 0, bh = 0;
    // At least 8 pixels each way guarantees one window, so the final division never has a zero
    // count.
    if (!read_luma(argv[1], a, aw, ah) || !read_luma(argv[2], b, bw, bh) || aw != bw || ah != bh || aw < 8 || ah < 8) {
        std::fprintf(stderr, "cannot compare %s and %s\n", argv[1], argv[2]);
        return 1;
    }
    // About 6.5 and 58.5; they keep both factors of the denominator above zero in black or flat
    // windows.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    long windows = 0;
    // Only whole windows count: a width of 18 gives x = 0, 4 and 8, leaving the last two columns
    // out.
    for (unsigned y = 0; y + 8 <= ah; y += 4)
        for (unsigned x = 0; x + 8 <= aw; x += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (unsigned j = 0; j < 8; ++j)
                for (unsigned i = 0; i < 8; ++i) {
                    const double p = a[std::size_t{y + j} * aw + x + i], q = b[std::size_t{y + j} * aw + x + i];
                    sa += p;
                    sb += q;
                    saa += p * p;
                    sbb += q * q;
                    sab += p * q;
                }
            const double n = 64, ma = sa / n, mb = sb / n;
            // Variance and covariance come from the sums as the mean of products minus the product
            // of means, so one pass over the window is enough. Identical windows score 1.
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    std::printf("%.6f\n", total / windows);
    return 0;
}
