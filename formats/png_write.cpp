// png_save: signature, IHDR, the kept metadata (formats/kept_metadata.h:
// [iCCP], [eXIf], [iTXt "XML:com.adobe.xmp"], [tEXt "Raw profile type
// iptc"]), [PLTE], the IDAT chunks written as the rows are compressed
// (formats/png_deflate_stream.h), [tEXt "Comment"], IEND. The mode follows
// the grayscale option and the run's output depth; with the alpha option
// and an image that carries alpha it is RGBA, or gray + alpha with the
// grayscale option.
#include "formats/png.h"

#include "formats/kept_metadata.h"
#include "formats/libdeflate_owner.h"
#include "formats/png_chunk.h"
#include "formats/png_writer.h"
#include "platform/page_block.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvane {

namespace {

using status = t_png_write_status;
using mode = t_png_output_mode;

// An 8-bit image whose palette entries are all gray (a gray file's ramp).
bool gray_palette(const t_png_writer& w)
{
    if (w.image_bit_count != 8 || !w.image_palette)
        return false;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint8_t* e = w.image_palette + 4 * i;
        if (e[0] != e[1] || e[1] != e[2])
            return false;
    }
    return true;
}

// False when the depth has no output mode, or when a palette or RGB mode
// would read the bitmap as something it is not.
bool choose_mode(t_png_writer& w)
{
    switch (w.image_bit_count) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    default: return false;
    }
    if (w.alpha_pixels) {
        const bool gray = w.gray != 0 || gray_palette(w);
        w.mode = gray ? mode::gray_alpha : mode::rgba;
        w.color_type = gray ? 4 : 6;
        w.bit_depth = 8;
        w.filter_distance = gray ? 2 : 4;
        w.filter_per_row = true;
        return true;
    }
    if (w.gray != 0) {
        w.mode = mode::gray;
        w.color_type = 0;
        w.bit_depth = 8;
        w.filter_distance = 1;
        w.filter_per_row = true;
        return true;
    }
    if (w.current_depth != w.image_bit_count)
        return false;
    switch (w.current_depth) {
    case 24:
        w.mode = mode::rgb;
        w.color_type = 2;
        w.bit_depth = 8;
        w.filter_distance = 3;
        w.filter_per_row = true;
        break;
    case 1:
        w.mode = mode::palette_1;
        w.color_type = 3;
        w.bit_depth = 1;
        w.filter_distance = 1;
        break;
    case 4:
        w.mode = mode::palette_4;
        w.color_type = 3;
        w.bit_depth = 4;
        w.filter_distance = 1;
        break;
    default:
        w.mode = mode::palette_8;
        w.color_type = 3;
        w.bit_depth = 8;
        w.filter_distance = 1;
        break;
    }
    return true;
}

std::uint32_t bits_per_pixel(const t_png_writer& w)
{
    switch (w.mode) {
    case mode::rgb: return 24;
    case mode::rgba: return 32;
    case mode::gray_alpha: return 16;
    default: return w.bit_depth;
    }
}

void set_sizes(t_png_writer& w)
{
    w.width = w.image_width;
    w.height = w.image_height;
    w.interlace_method = w.interlace == 1 ? 1 : 0;
    w.full_row_length = png_row_bytes(w.width, bits_per_pixel(w)) + 1;
    if (w.interlace_method == 0) {
        w.filtered_size = w.full_row_length * w.height;
    } else {
        for (int p = 0; p < png_pass_count; ++p) {
            auto& pass = w.passes[p];
            pass.width = png_pass_width(p, w.width);
            pass.height = png_pass_height(p, w.height);
            pass.row_length = pass.width && pass.height ? png_row_bytes(pass.width, bits_per_pixel(w)) + 1 : 0;
            w.filtered_size += pass.row_length * pass.height;
        }
    }
}

void put_header(t_png_writer& w, t_png_chunks& output)
{
    std::uint8_t data[13];
    png_put_u32(data, w.width);
    png_put_u32(data + 4, w.height);
    data[8] = w.bit_depth;
    data[9] = w.color_type;
    data[10] = w.compression_method;
    data[11] = w.filter_method;
    data[12] = w.interlace_method;
    output.put_signature();
    output.put("IHDR", data, sizeof data);
}

bool obtain_work_block(t_png_writer& w)
{
    const std::uint64_t wanted = w.piece_bytes != 0 ? w.piece_bytes : png_piece_bytes;
    w.piece_capacity = std::max(w.full_row_length, std::min(w.filtered_size, wanted));
    w.work = platform::PageBlock::allocate(w.piece_capacity + 6 * w.full_row_length);
    if (!w.work)
        return false;
    w.prior_row = w.work.data() + w.piece_capacity;
    for (int i = 0; i < 5; ++i)
        w.candidates[i] = w.prior_row + (i + 1) * w.full_row_length;
    return true;
}

constexpr int best_level = 9;

// How each level n (0 stored .. 9 best) compresses, on zlib's scale
// (bench/png_level_sizes): libdeflate's level n when its files are at most
// libpng's at level n, else the lowest higher level that gives that, on
// photo-like pictures. From 4 up, where libdeflate alone loses to zlib on
// noise, zlib's cheap strategies are tried too; at 5 to 7 a piece that
// compresses well also tries the next libdeflate level, which
// screenshot-like pictures need there (the next level for every piece would
// double a photo's deflate time). Below 4 libdeflate is well under libpng's
// sizes and only its speed counts.
constexpr t_png_deflate_levels libdeflate_levels[best_level + 1] = {
    {0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, true},
    {5, 6, true},  {6, 7, true},  {7, 8, true},  {9, 9, true},  {10, 10, true}};

bool start_deflate(t_png_writer& w)
{
    if (w.level > best_level) {
        w.status = status::deflate_failed;
        return false;
    }
    w.status = w.deflate.start(libdeflate_levels[w.level], w.level, w.piece_capacity);
    return w.status == status::ok;
}

// "Comment", a zero byte, then the text without its carriage returns.
void put_comment(t_png_chunks& output, const std::string& comment)
{
    std::vector<std::uint8_t> data{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    data.reserve(8 + comment.size());
    for (char c : comment) {
        if (c != '\r')
            data.push_back(static_cast<std::uint8_t>(c));
    }
    output.put("tEXt", data.data(), data.size());
}

using t_bytes = std::vector<std::uint8_t>;

void append(t_bytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

// The profile deflated (zlib) behind its name and compression method.
bool put_profile(t_png_chunks& output, const t_bytes& icc)
{
    t_deflate_compressor compressor(libdeflate_alloc_compressor(best_level));
    if (!compressor)
        return false;
    t_bytes data;
    append(data, "ICC Profile");
    data.push_back(0);
    data.push_back(0);
    const std::size_t head = data.size();
    data.resize(head + libdeflate_zlib_compress_bound(compressor.get(), icc.size()));
    const std::size_t length =
        libdeflate_zlib_compress(compressor.get(), icc.data(), icc.size(), data.data() + head, data.size() - head);
    if (length == 0)
        return false;
    data.resize(head + length);
    output.put("iCCP", data.data(), data.size());
    return true;
}

// XMP's own keyword, uncompressed, no language.
void put_xmp(t_png_chunks& output, const t_bytes& xmp)
{
    t_bytes data;
    append(data, "XML:com.adobe.xmp");
    data.insert(data.end(), {0, 0, 0, 0, 0});
    data.insert(data.end(), xmp.begin(), xmp.end());
    output.put("iTXt", data.data(), data.size());
}

// The IPTC records as the text profile that PNG readers of metadata know:
// "\niptc\n", the length in 8 columns, then the bytes in hexadecimal, 36 a
// line.
void put_iptc(t_png_chunks& output, const t_bytes& iptc)
{
    t_bytes data;
    append(data, "Raw profile type iptc");
    data.push_back(0);
    const std::string length = std::to_string(iptc.size());
    append(data, "\niptc\n" + std::string(length.size() < 8 ? 8 - length.size() : 0, ' ') + length + "\n");
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < iptc.size(); ++i) {
        data.push_back(static_cast<std::uint8_t>(digits[iptc[i] >> 4]));
        data.push_back(static_cast<std::uint8_t>(digits[iptc[i] & 15]));
        if (i % 36 == 35 || i + 1 == iptc.size())
            data.push_back('\n');
    }
    output.put("tEXt", data.data(), data.size());
}

// The chunks of the kept metadata, before the palette and the image data.
// False when the profile could not be compressed.
bool put_metadata(t_png_chunks& output, const t_kept_metadata& kept)
{
    // A chunk's length is below 2^31.
    constexpr std::size_t most = 0x40000000;
    if (!kept.icc.empty() && kept.icc.size() <= most && !put_profile(output, kept.icc))
        return false;
    if (!kept.exif.empty() && kept.exif.size() <= most)
        output.put("eXIf", kept.exif.data(), kept.exif.size());
    if (!kept.xmp.empty() && kept.xmp.size() <= most)
        put_xmp(output, kept.xmp);
    if (!kept.iptc.empty() && kept.iptc.size() <= most)
        put_iptc(output, kept.iptc);
    return true;
}

void free_buffers(t_png_writer& w)
{
    w.work.reset();
    w.source_buffer.reset();
}

}  // namespace

bool png_write(t_png_writer& w, const t_png_options& options, const t_image& image, const std::string& comment,
               platform::File& output)
{
    w.comment_on = options.comment_on;
    w.level = options.level;
    w.interlace = options.interlace;
    w.gray = options.gray;
    w.current_depth = options.depth;
    if (image.width < 1 || image.height < 1 || !image.pixels)
        return false;
    w.image_width = static_cast<std::uint32_t>(image.width);
    w.image_height = static_cast<std::uint32_t>(image.height);
    w.image_bit_count = image.bit_count;
    w.image_palette = image.palette;
    w.image_pixels = image.pixels;
    w.image_stride = row_stride(image.width, image.bit_count);
    const t_image* alpha = image.alpha.get();
    if (options.alpha && alpha && alpha->pixels && alpha->width == image.width && alpha->height == image.height &&
        (alpha->bit_count == 8 || alpha->bit_count == 24)) {
        w.alpha_pixels = alpha->pixels;
        w.alpha_stride = row_stride(alpha->width, alpha->bit_count);
        w.alpha_step = alpha->bit_count / 8u;
    }
    if (!choose_mode(w) || (w.image_bit_count != 24 && !w.image_palette))
        return false;
    set_sizes(w);
    put_header(w, w.chunks);
    if (!put_metadata(w.chunks, kept_metadata(options.metadata, image, w.mode == mode::gray))) {
        w.status = status::write_failed;
        return false;
    }
    if (!obtain_work_block(w))
        return false;
    if (start_deflate(w))
        png_build_filtered_image(w, image, output);
    free_buffers(w);
    if (w.status != status::ok)
        return false;
    if (w.comment_on == 1 && !comment.empty())
        put_comment(w.chunks, comment);
    w.chunks.put("IEND", nullptr, 0);
    if (!w.chunks.send(output)) {
        w.status = status::write_failed;
        return false;
    }
    return true;
}

bool png_save(const t_png_options& options, const t_image& image, const std::string& comment, platform::File& output)
{
    t_png_writer writer{};
    return png_write(writer, options, image, comment, output);
}

}  // namespace kelvane
