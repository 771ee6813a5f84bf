// Loading a picture through a plug-in: GetPictureInfo (only its text handle
// is used, and freed), GetPicture, then the checked copy of the two returned
// blocks into a new image block of 40 + palette + row bytes × height.
#include "formats/spi.h"
#include "formats/spi_find.h"
#include "formats/spi_handle.h"

#include <cstring>
#include <mutex>

namespace kelvane {

static_assert(sizeof(kelvane_spi_bitmap_header) == bitmap_header_size);
static_assert(sizeof(kelvane_spi_picture_info) == 24 + sizeof(void*), "the 28-byte record, its handle widened");

namespace {

// A plug-in load cannot be interrupted.
int keep_going(int, int, long) { return 0; }

// Accepted: 1, 4, 8 or 24 bits, bottom-up, uncompressed, and both blocks as
// large as that layout needs.
std::optional<t_image_block> copy_bitmap(const t_spi_handle& info, const t_spi_handle& bits)
{
    const std::size_t info_bytes = spi_handle_bytes(info);
    if (info_bytes < bitmap_header_size || !bits)
        return std::nullopt;
    kelvane_spi_bitmap_header header;
    std::memcpy(&header, info.get(), sizeof header);
    const int bit_count = header.bit_count;
    if ((bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) || header.width <= 0 ||
        header.height <= 0 || header.compression != 0)
        return std::nullopt;
    const std::uint64_t prefix = bitmap_header_size + palette_bytes(bit_count);
    auto total = image_block_size(prefix, header.width, header.height, bit_count);
    if (!total || info_bytes < prefix || spi_handle_bytes(bits) < *total - prefix)
        return std::nullopt;
    auto block = allocate_image_block(prefix, header.width, header.height, bit_count);
    if (!block)
        return std::nullopt;
    std::memcpy(block->header, info.get(), prefix);
    std::memcpy(block->pixels, bits.get(), *total - prefix);
    return block;
}

}  // namespace

bool spi_load(t_load_image& image, t_save_image& settings, const std::string& path)
{
    // Plug-ins are other parties' code, not known to be safe on several
    // threads at once: one picture at a time, whatever the run's workers.
    static std::mutex plugin_calls;
    std::lock_guard one_at_a_time(plugin_calls);
    auto found = spi_find(settings, path);
    if (!found)
        return false;
    const auto& plugin = found->plugin;
    if (plugin.get_picture_info) {
        kelvane_spi_picture_info info{};
        if (plugin.get_picture_info(path.c_str(), found->offset, 0, &info) == 0)
            t_spi_handle_free{}(info.info_text);  // the text is not used
    }
    if (!plugin.get_picture)
        return false;
    kelvane_spi_handle info_handle = nullptr;
    kelvane_spi_handle bits_handle = nullptr;
    if (plugin.get_picture(path.c_str(), found->offset, 0, &info_handle, &bits_handle, keep_going, 0) != 0)
        return false;
    t_spi_handle info(info_handle);
    t_spi_handle bits(bits_handle);
    auto block = copy_bitmap(info, bits);
    if (!block)
        return false;
    release_image(image);
    image.header = block->header;
    image.palette = block->palette;
    image.pixels = block->pixels;
    return true;
}

}  // namespace kelvane
