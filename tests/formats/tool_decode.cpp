/*
 * Runs command-line tools and carries 8-bit pictures between memory and PNG or PAM files, so that
 * tests can compare them as numbers. A t_rgba holds four bytes a pixel whether or not has_alpha is
 * set; the writers drop the fourth when it is not. Failures come back as false, an empty text or a
 * picture of width 0, so callers have to check before they compare.
 */
#include "tests/formats/tool_decode.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvane {

// The redirection is joined to the end of the text, so in "a; b" it would cover b alone.
bool run_quietly(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

std::string tool_output(const std::string& command)
{
    std::string text;
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    // A pipe that cannot be opened looks the same as a command that prints nothing.
    if (!pipe)
        return text;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

// Keeps spaces and $ from the shell; the path itself must hold no single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

t_rgba read_png_rgba(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    t_rgba result;
    // Read before the next line replaces the file's own format with the one asked for.
    result.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The size follows from image.format, so the format has to be set first.
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    // Set only after a full read, which is why width 0 marks a failure.
    result.width = image.width;
    result.height = image.height;
    return result;
}

bool write_png_rgba(const t_rgba& picture, const std::string& path, bool gray)
{
    std::vector<std::uint8_t> samples;
    const int channels = picture.has_alpha ? 4 : 3;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        if (!gray) {
            samples.insert(samples.end(), picture.pixels.begin() + i, picture.pixels.begin() + i + channels);
            continue;
        }
        samples.push_back(picture.pixels[i]);
        if (picture.has_alpha)
            samples.push_back(picture.pixels[i + 3]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = gray ? (picture.has_alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY)
                        : (picture.has_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
    return png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr) != 0;
}

bool write_pam(const t_rgba& picture, const std::string& path)
{
    const int channels = picture.has_alpha ? 4 : 3;
    std::string file = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " + std::to_string(picture.height) +
                       "\nDEPTH " + std::to_string(channels) + "\nMAXVAL 255\nTUPLTYPE " +
                       (picture.has_alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        file.append(reinterpret_cast<const char*>(picture.pixels.data() + i), static_cast<std::size_t>(channels));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors of the last buffered bytes.
    return std::fclose(out) == 0 && written;
}

double psnr(const t_rgba& a, const t_rgba& b, int first, int end)
{
    double squared = 0;
    double samples = 0;
    for (std::size_t i = 0; i < a.pixels.size() / 4; ++i) {
        if (first < 3 && b.pixels[i * 4 + 3] == 0)
            continue;
        for (int c = first; c < end; ++c) {
            const double d = static_cast<double>(a.pixels[i * 4 + c]) - b.pixels[i * 4 + c];
            squared += d * d;
            samples += 1;
        }
    }
    // Also covers the case where no pixel was counted, which would otherwise divide 0 by 0.
    if (squared == 0)
        return 99;
    const double mean = squared / samples;
    // If each sample is off by 1, the mean is 1 and the result 48.13 dB.
    return 10 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace kelvane
