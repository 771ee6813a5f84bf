// Offers any bytes to one shipped plug-in, built in: IsSupported on the
// head, GetPictureCost, GetPictureInfo, then GetPicture, whose bitmap is
// checked against the interface's rules and read to its end, and against
// the cost: a picture the cost's header reading told of is no larger than it
// said, and its bitmap lies within the peak. GetPictureEx is given the
// library's limit the host would give for that cost. A file of several
// frames has its last frame read too, by its own cost.
#include "formats/kelvane_spi.h"
#include "fuzz/fuzz_input.h"
#include "records/image_budget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The bytes a returned bitmap must hold, or 0 when its header breaks the
// interface's rules.
std::size_t bitmap_bytes(const kelvane_spi_bitmap_header& header)
{
    const bool alpha = header.bit_count == 32 && header.compression == KELVANE_SPI_ALPHA_BITFIELDS;
    const bool plain = (header.bit_count == 8 || header.bit_count == 24) && header.compression == 0;
    if ((!alpha && !plain) || header.width <= 0 || header.height <= 0 || header.size != 40)
        return 0;
    const std::size_t stride = (static_cast<std::size_t>(header.width) * header.bit_count + 31) / 32 * 4;
    return stride * static_cast<std::size_t>(header.height);
}

// Checks a returned bitmap against the interface's rules and the cost
// told before (when one was), and frees it.
void check_bitmap(kelvane_spi_handle bitmap_info, kelvane_spi_handle bits, const kelvane_spi_cost* cost)
{
    kelvane_spi_bitmap_header header;
    std::memcpy(&header, bitmap_info, sizeof header);
    const std::size_t bytes = bitmap_bytes(header);
    if (bytes == 0 || !bits)
        std::abort();
    if (cost && (header.width > cost->width || header.height > cost->height || bytes > cost->peak_bytes))
        std::abort();
    // The last byte the header promises is read, so a shorter block is
    // caught by AddressSanitizer.
    volatile unsigned char last = static_cast<const unsigned char*>(bits)[bytes - 1];
    (void)last;
    std::free(bitmap_info);
    std::free(bits);
}

}  // namespace

// Only the plug-ins whose reading part fills the record define it.
extern "C" int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture,
                            kelvane_spi_progress progress, long data) __attribute__((weak));
extern "C" int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost) __attribute__((weak));

namespace {

// The frames of a file of several: their count, then the last frame (the
// one drawn over the most others), charged and checked as the first one is
// by the cost for that frame.
void read_last_frame(const std::string& path)
{
    kelvane_spi_picture counted{};
    counted.size = sizeof counted;
    counted.request = KELVANE_SPI_REQUEST_FRAME_COUNT;
    if (GetPictureEx(path.c_str(), 0, &counted, nullptr, 0) != KELVANE_SPI_OK)
        return;
    std::free(counted.bitmap_info);
    std::free(counted.bitmap);
    std::free(counted.colour.icc);
    if (counted.frame_count < 2)
        return;
    kelvane_spi_cost cost{};
    cost.size = sizeof cost;
    cost.frame = counted.frame_count - 1;
    const bool costed = GetPictureCost && GetPictureCost(path.c_str(), 0, &cost) == KELVANE_SPI_OK;
    kelvane_spi_picture picture{};
    picture.size = sizeof picture;
    picture.frame = cost.frame;
    picture.memory_limit = costed ? kelvane::library_memory_cap(cost.peak_bytes) : 0;
    if (GetPictureEx(path.c_str(), 0, &picture, nullptr, 0) == KELVANE_SPI_OK) {
        std::free(picture.colour.icc);
        check_bitmap(picture.bitmap_info, picture.bitmap, costed ? &cost : nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = kelvane::fuzz_input_path(".img");
    {
        kelvane::platform::File out = kelvane::platform::File::create(path);
        if (!out.write(data, size) || !out.close())
            return 0;
    }
    unsigned char head[KELVANE_SPI_HEAD_BYTES] = {};
    if (size > 0)
        std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    IsSupported(path.c_str(), head);

    kelvane_spi_cost cost{};
    cost.size = sizeof cost;
    const bool costed = GetPictureCost && GetPictureCost(path.c_str(), 0, &cost) == KELVANE_SPI_OK;

    kelvane_spi_picture_info info{};
    if (GetPictureInfo(path.c_str(), 0, 0, &info) == KELVANE_SPI_OK)
        std::free(info.info_text);

    kelvane_spi_handle bitmap_info = nullptr;
    kelvane_spi_handle bits = nullptr;
    if (GetPicture(path.c_str(), 0, 0, &bitmap_info, &bits, nullptr, 0) == KELVANE_SPI_OK)
        check_bitmap(bitmap_info, bits, costed ? &cost : nullptr);
    // A plug-in that reads a preview stored in the file reads it when the
    // record allows any size.
    if (GetPictureEx) {
        kelvane_spi_picture picture{};
        picture.size = sizeof picture;
        picture.request = KELVANE_SPI_REQUEST_PREVIEW;
        picture.least_width = 1;
        picture.memory_limit = costed ? kelvane::library_memory_cap(cost.peak_bytes) : 0;
        if (GetPictureEx(path.c_str(), 0, &picture, nullptr, 0) == KELVANE_SPI_OK) {
            std::free(picture.colour.icc);
            check_bitmap(picture.bitmap_info, picture.bitmap, costed ? &cost : nullptr);
        }
        read_last_frame(path);
    }
    return 0;
}
