// Loads any bytes as a JPEG file and writes back whatever loads, then turns
// the same bytes losslessly. The codecs take platform::File, so each input
// goes through one private file.
#include "formats/jpeg.h"
#include "tests/support/recording_window.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A name of our own in the temporary folder, taken once per process and
// deleted at its end.
struct t_input_file {
    std::string path;

    t_input_file()
    {
        std::random_device random;
        do
            path = (std::filesystem::temp_directory_path() / ("kelvane-jpeg-fuzz-" + std::to_string(random()) + ".jpg")).string();
        while (!platform::File::create_exclusive(path).is_open());
    }
    ~t_input_file()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& input_path()
{
    static const t_input_file file;
    return file.path;
}

// The settings vary with the input's size, so the corpus reaches each
// rotation, marker option and output process.
t_save_image settings_for(std::size_t size)
{
    t_save_image settings;
    settings.jpeg_quality = 75;
    settings.jpeg_sampling = static_cast<std::uint8_t>(1 + size % 2);
    settings.jpeg_progressive = static_cast<std::uint8_t>(size / 2 % 2);
    settings.jpeg_gray = static_cast<std::uint8_t>(size / 4 % 2);
    settings.rotate_on = 1;
    settings.rotation = static_cast<std::uint8_t>(size % 4);  // 3: no turn
    settings.jpeg_markers = 5000 + static_cast<std::int32_t>(size % 3);
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        platform::File out = platform::File::create(input_path());
        if (!out.write(data, size) || !out.close())
            return 0;
    }
    const t_save_image settings = settings_for(size);
    platform::File in = platform::File::open_read(input_path());
    t_load_image image;
    if (jpeg_load(image, in)) {
        record_loaded_image(image);
        platform::File sink = platform::File::create("/dev/null");
        jpeg_save(settings, image, "fuzz", sink);
        release_image(image);
    }
    RecordingWindow window;
    platform::File sink = platform::File::create("/dev/null");
    jpeg_transform(settings, input_path(), sink, true, window);
    return 0;
}
