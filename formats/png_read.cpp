// png_load: signature, IHDR, then the chunk loop (PLTE, one image-data run,
// eXIf, iCCP, IEND), the gray ramp for gray images. Inflating and CRCs
// come from libdeflate and zlib (png_decode.cpp, png_chunk.cpp). When
// compositing, a look ahead reads tRNS before the image block is
// allocated, since the key decides the block's depth.
#include "formats/png.h"

#include "formats/png_chunk.h"
#include "formats/png_reader.h"
#include "platform/page_block.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

using status = t_png_read_status;

// output_depth is the bits per pixel of the decoded block, while bit_depth counts the file's bits
// per sample and samples the channels per pixel.
struct t_png_format {
    std::uint8_t color_type, bit_depth, output_depth, samples;
};

// The colour type and depth pairs accepted; read_header rejects a pair that has no row here. Gray
// or palette images of 2 bits widen to a 4-bit block, and 16-bit samples are given 8 bits each.
constexpr t_png_format png_formats[] = {
    {0, 1, 1, 1}, {0, 2, 4, 1}, {0, 4, 4, 1}, {0, 8, 8, 1}, {0, 16, 8, 1}, {2, 8, 24, 3}, {2, 16, 24, 3}, {3, 1, 1, 1},
    {3, 2, 4, 1}, {3, 4, 4, 1}, {3, 8, 8, 1}, {4, 8, 8, 2}, {4, 16, 8, 2}, {6, 8, 24, 4}, {6, 16, 24, 4},
};

bool same_type(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The 8 bytes in front of a chunk's data. length counts the data alone, so a whole chunk takes 12
// + length bytes in the file: length, type, data and CRC.
struct t_chunk_head {
    std::uint32_t length;
    std::uint8_t type[4];
};

// False at the end of the file.
bool read_chunk_head(platform::File& file, t_chunk_head& head)
{
    std::uint8_t bytes[8];
    if (!file.read_exact(bytes, sizeof bytes))
        return false;
    head.length = png_get_u32(bytes);
    std::memcpy(head.type, bytes + 4, 4);
    return true;
}

// Reads a chunk's data and CRC, keeping its first keep_bytes in keep. False
// when the CRC does not match or the chunk is cut short.
bool read_checked_chunk(platform::File& file, const t_chunk_head& head, std::uint8_t* keep, std::size_t keep_bytes)
{
    // The CRC covers the type and the data but not the length, so it starts from the type that the
    // head has already consumed.
    std::uint32_t crc = png_crc_update(png_crc_start(), head.type, 4);
    std::uint8_t slice[4096];
    std::uint64_t done = 0;
    // Going through a fixed slice lets a chunk of any length be checked without an allocation. An
    // empty chunk skips the loop and goes straight to its CRC.
    while (done < head.length) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof slice, head.length - done));
        if (!file.read_exact(slice, want))
            return false;
        crc = png_crc_update(crc, slice, want);
        // With keep_bytes = 768 and 5000 bytes of data, the first slice copies 768 bytes and the
        // second, at done = 4096, copies none. With keep_bytes = 0 keep is not touched and may be
        // null.
        if (done < keep_bytes)
            std::memcpy(keep + done, slice, static_cast<std::size_t>(std::min<std::uint64_t>(want, keep_bytes - done)));
        done += want;
    }
    std::uint8_t stored[4];
    return file.read_exact(stored, 4) && png_get_u32(stored) == crc;
}

}  // namespace

bool png_read_chunk_data(platform::File& file, std::uint32_t length, const char* type, std::uint8_t* keep,
                         std::size_t keep_bytes)
{
    // The caller has already read the head, so it is rebuilt here for the CRC; the file must stand
    // at the first data byte.
    t_chunk_head head{length, {}};
    std::memcpy(head.type, type, 4);
    return read_checked_chunk(file, head, keep, keep_bytes);
}

namespace {

void set_sizes(t_png_reader& r, const t_png_format& format)
{
    r.output_depth = format.output_depth;
    r.bits_per_pixel = std::uint32_t{format.bit_depth} * format.samples;
    // The distance in bytes to the same byte of the pixel on the left, at least 1: 8 for four
    // 16-bit samples, 3 for three 8-bit ones, and 1 when several pixels share a byte.
    r.filter_distance = format.bit_depth < 8 ? 1 : r.bits_per_pixel / 8;
    r.output_stride = row_stride(r.width, r.output_depth);
    // The extra byte is the filter type in front of each row: 10 pixels of 1 bit take 2 bytes, so
    // the length is 3.
    r.full_row_length = png_row_bytes(r.width, r.bits_per_pixel) + 1;
    for (int p = 0; p < png_pass_count; ++p) {
        t_png_pass_size& pass = r.passes[p];
        pass.width = png_pass_width(p, r.width);
        pass.height = png_pass_height(p, r.height);
        // An empty pass has no rows in the stream, not even filter bytes, so its length is 0
        // rather than 1. For an image 1 pixel wide, pass 1 has width (1 + 3) >> 3 = 0.
        pass.row_length = pass.width && pass.height ? png_row_bytes(pass.width, r.bits_per_pixel) + 1 : 0;
    }
}

// Leaves status at ok only if the whole header is acceptable; png_read stops otherwise, so later
// steps can rely on a nonzero size and a pair from png_formats.
void read_header(t_png_reader& r, platform::File& file)
{
    t_chunk_head head;
    if (!read_chunk_head(file, head) || head.length != 13) {
        r.status = status::bad_header_length;
        return;
    }
    if (!same_type(head.type, "IHDR")) {
        r.status = status::no_header;
        return;
    }
    std::uint8_t data[13];
    if (!read_checked_chunk(file, head, data, sizeof data)) {
        r.status = status::bad_crc;
        return;
    }
    r.width = png_get_u32(data);
    r.height = png_get_u32(data + 4);
    r.bit_depth = data[8];
    r.color_type = data[9];
    r.compression_method = data[10];
    r.filter_method = data[11];
    r.interlace_method = data[12];
    if (r.width == 0 || r.height == 0) {
        r.status = status::zero_size;
        return;
    }
    // A depth that no format uses is reported here; a depth that is valid alone but not with its
    // colour type, such as 4 bits with type 2, fails the table search below as bad_color_type.
    if (r.bit_depth != 1 && r.bit_depth != 2 && r.bit_depth != 4 && r.bit_depth != 8 && r.bit_depth != 16) {
        r.status = status::bad_bit_depth;
        return;
    }
    auto format = std::find_if(std::begin(png_formats), std::end(png_formats), [&](const t_png_format& f) {
        return f.color_type == r.color_type && f.bit_depth == r.bit_depth;
    });
    if (format == std::end(png_formats)) {
        r.status = status::bad_color_type;
        return;
    }
    set_sizes(r, *format);
    if (r.compression_method != 0)
        r.status = status::bad_compression;
    else if (r.filter_method != 0)
        r.status = status::bad_filter_method;
    else if (r.interlace_method > 1)
        r.status = status::bad_interlace;
}

void read_palette(t_png_reader& r, platform::File& file, const t_chunk_head& head)
{
    // Room for 256 entries of three bytes. Data beyond that still goes into the CRC but is not
    // kept.
    std::uint8_t entries[256 * 3];
    if (!read_checked_chunk(file, head, entries, sizeof entries)) {
        r.status = status::bad_crc;
        return;
    }
    // Outside colour type 3 the palette is a mere suggestion, so once its CRC matches it is passed
    // over without checks of order or length.
    if (r.color_type != 3)
        return;
    if (r.palette_seen || r.image_data_decoded) {
        r.status = status::chunk_out_of_order;
        return;
    }
    if (head.length % 3 != 0) {
        r.status = status::bad_palette_length;
        return;
    }
    r.palette_seen = true;
    // Entries beyond what the depth can index are dropped: at 2 bits, 768 bytes give min(256, 4) =
    // 4. As type 3 has at most 8 bits, the count stays within both entries and the block's
    // palette.
    r.palette_entries = std::min(head.length / 3, 1u << r.bit_depth);
    for (std::uint32_t i = 0; i < r.palette_entries; ++i) {
        std::uint8_t* entry = r.block.palette + 4 * i;
        // The file stores red, green, blue; the block's palette has blue first and four bytes per
        // entry, the fourth left as it is.
        entry[0] = entries[3 * i + 2];
        entry[1] = entries[3 * i + 1];
        entry[2] = entries[3 * i];
    }
}

// Every chunk of the run is checked first; zlib then reads the data a slice
// at a time as it inflates, so that a large picture never holds its
// compressed data whole.
void read_image_data_as_it_goes(t_png_reader& r, platform::File& file, std::uint64_t start, std::uint64_t end)
{
    constexpr std::uint64_t slice_bytes = 64 * 1024;
    t_chunk_head head;
    for (std::uint64_t at = start; at < end; at += 12 + std::uint64_t{head.length}) {
        // Nothing is kept from this pass, hence the null buffer. A bad chunk anywhere in the run
        // fails the load before any of it is inflated.
        if (!file.seek(at) || !read_chunk_head(file, head) || !read_checked_chunk(file, head, nullptr, 0)) {
            r.status = status::bad_image_data_chunk;
            return;
        }
    }
    r.run_data = platform::PageBlock::allocate(slice_bytes, platform::block_fill::unset);
    if (!r.run_data) {
        r.status = status::no_memory;
        return;
    }
    // png_decode_run gets nothing but r, so the source and bounds of the run travel in these
    // fields. The file pointer is cleared afterwards because it is borrowed from the caller.
    r.run_file = &file;
    r.run_next = start;
    r.run_end = end;
    png_decode_run(r);
    r.run_file = nullptr;
    r.run_data.reset();
    r.image_data_decoded = true;
    // read_chunks expects the file at the chunk after the run. A failed seek is reported only if
    // decoding went well, so that the earlier, more exact status survives.
    if (!file.seek(end) && r.status == status::ok)
        r.status = status::bad_image_data_chunk;
}

// The run of consecutive IDAT chunks that starts at `start`: lengths first
// (each checked against the file before anything is allocated), then all
// of them read into one buffer that ends up holding their data alone.
void read_image_data(t_png_reader& r, platform::File& file, std::uint64_t start)
{
    // The walk below takes in all consecutive IDAT chunks, so meeting another one later means that
    // a different chunk split the run.
    if (r.image_data_decoded) {
        r.status = status::chunk_out_of_order;
        return;
    }
    if (!png_start_deep(r)) {
        r.status = status::too_large;
        return;
    }
    auto file_size = file.size();
    if (!file_size) {
        r.status = status::bad_image_data_chunk;
        return;
    }
    std::uint64_t end = start;
    std::uint64_t total = 0;
    t_chunk_head head;
    // Ends with end at the first head that is not IDAT, or at the end of the file. Two chunks of
    // 8192 and 100 bytes from offset 57 give total = 8292 and end = 57 + 8204 + 112 = 8373.
    while (file.seek(end) && read_chunk_head(file, head) && same_type(head.type, "IDAT")) {
        if (head.length > png_max_chunk_length) {
            r.status = status::chunk_too_long;
            return;
        }
        if (end + 12 + head.length > *file_size) {
            r.status = status::bad_image_data_chunk;
            return;
        }
        total += head.length;
        end += 12 + std::uint64_t{head.length};
    }
    // Set before the question below, which has only r to decide from.
    r.run_length = total;
    if (!png_inflates_whole(r)) {
        read_image_data_as_it_goes(r, file, start, end);
        return;
    }
    // One read for the whole run; each chunk's data is checked and then
    // moved down over the heads and CRCs before it.
    const std::uint64_t span = end - start;
    if (total)
        r.run_data = platform::PageBlock::allocate(span);
    if (!r.run_data) {
        r.status = status::no_memory;
        return;
    }
    if (!file.seek(start) || !file.read_exact(r.run_data.data(), span)) {
        r.status = status::bad_image_data_chunk;
        return;
    }
    // at walks the chunks as they were read, while filled marks the end of the data packed so far;
    // filled never passes at, so packing does not reach chunks still to be checked.
    std::uint64_t filled = 0;
    for (std::uint64_t at = 0; at < span;) {
        std::uint8_t* chunk = r.run_data.data() + at;
        std::uint32_t length = png_get_u32(chunk);
        // The walk saw these lengths, unless the file has changed since.
        if (length > span - at - 12 ||
            png_get_u32(chunk + 8 + length) != png_crc_update(png_crc_start(), chunk + 4, 4 + std::uint64_t{length})) {
            r.status = status::bad_image_data_chunk;
            return;
        }
        // Source and target can overlap, hence memmove. With lengths 100 and 50, the first chunk's
        // data moves from 8 to 0 and the second's from 120 to 100, leaving 150 bytes in one piece.
        std::memmove(r.run_data.data() + filled, chunk + 8, length);
        filled += length;
        at += 12 + std::uint64_t{length};
    }
    png_decode_run(r);
    r.run_data.reset();
    r.image_data_decoded = true;
    if (!file.seek(end) && r.status == status::ok)
        r.status = status::bad_image_data_chunk;
}

// Each turn starts at a chunk head, so a branch that lets the loop go on must leave the file just
// past its chunk. Running out of file merely ends the loop; the test after it turns that into
// incomplete.
void read_chunks(t_png_reader& r, platform::File& file)
{
    t_chunk_head head;
    while (r.status == status::ok) {
        auto start = file.position();
        if (!start || !read_chunk_head(file, head))
            break;
        if (head.length > png_max_chunk_length) {
            r.status = status::chunk_too_long;
        } else if (same_type(head.type, "IEND")) {
            if (!read_checked_chunk(file, head, nullptr, 0))
                r.status = status::bad_crc;
            else
                r.end_seen = true;
            break;
        } else if (same_type(head.type, "PLTE")) {
            read_palette(r, file, head);
        } else if (same_type(head.type, "IHDR")) {
            r.status = status::chunk_out_of_order;
        } else if (same_type(head.type, "IDAT")) {
            read_image_data(r, file, *start);
        } else {
            // For eXIf and iCCP the first chunk that yields data wins, as later ones find the
            // field filled. Handlers that find bad data leave their field empty, so a damaged
            // profile or text does not fail the picture.
            if (same_type(head.type, "eXIf") && r.extras.exif.empty())
                png_read_exif(r, file, head.length);
            else if (same_type(head.type, "iCCP") && r.extras.icc.empty())
                png_read_profile(r, file, head.length);
            else if (same_type(head.type, "iTXt") || same_type(head.type, "tEXt"))
                png_read_text(r, file, head.length, same_type(head.type, "iTXt"));
            else if (same_type(head.type, "cICP") && !r.coded_colour && !r.image_data_decoded)
                png_read_coded_colour(r, file, head.length);
            // Seeking from the chunk's start makes it irrelevant how far a handler read. Types
            // without a handler, tRNS among them, are skipped here with their CRC unchecked.
            if (!file.seek(*start + 12 + std::uint64_t{head.length}))
                break;
        }
    }
    // Reached with ok after IEND, at the end of the file or after a failed seek, so the parts a
    // picture needs are checked together here.
    if (r.status == status::ok && (!r.image_data_decoded || (r.color_type == 3 && !r.palette_seen) || !r.end_seen))
        r.status = status::incomplete;
}

// Gray images get a ramp from black to white over their sample values.
void fill_gray_ramp(t_png_reader& r)
{
    if ((r.color_type != 0 && r.color_type != 4) || !r.block.palette)
        return;
    // The highest sample value, not always the highest index: 2-bit samples sit in a 4-bit block
    // but use four entries, giving levels 0, 85, 170 and 255. With 4 bits the levels rise in steps
    // of 17.
    std::uint32_t top = r.bit_depth == 2 ? 3 : (1u << r.output_depth) - 1;
    for (std::uint32_t i = 0; i <= top; ++i) {
        auto level = static_cast<std::uint8_t>(i * 255 / top);
        std::uint8_t* entry = r.block.palette + 4 * i;
        entry[0] = entry[1] = entry[2] = level;
    }
}

// tRNS before the first IDAT, read ahead of the chunk loop; the file is
// left where it was.
void look_for_transparency(t_png_reader& r, platform::File& file)
{
    auto resume = file.position();
    auto file_size = file.size();
    if (!resume || !file_size)
        return;
    std::uint64_t at = *resume;
    t_chunk_head head;
    // An overlong length ends the search without setting a status; read_chunks meets the same
    // chunk again and reports it.
    while (file.seek(at) && read_chunk_head(file, head) && head.length <= png_max_chunk_length &&
           !same_type(head.type, "IDAT") && !same_type(head.type, "IEND")) {
        // The search ends at the first tRNS, even if its contents were not accepted.
        if (same_type(head.type, "tRNS")) {
            png_read_transparency(r, file, head.length);
            break;
        }
        at += 12 + std::uint64_t{head.length};
        if (at >= *file_size)
            break;
    }
    // read_chunks must start at the chunk after IHDR, or it would miss a palette or profile passed
    // over here.
    file.seek(*resume);
}

// Runs after decoding whether it succeeded or not; the blocks that hold the picture are not among
// these.
void free_buffers(t_png_reader& r)
{
    r.run_data.reset();
    r.window.reset();
    r.prior_row.reset();
    r.samples.reset();
}

}  // namespace

// Works entirely in r and touches image only once nothing can fail any more, so after a false
// return the caller's image is as it was.
bool png_read(t_png_reader& r, t_image& image, platform::File& file)
{
    std::uint8_t signature[8];
    if (!file.read_exact(signature, sizeof signature) || std::memcmp(signature, png_signature, 8) != 0) {
        r.status = status::bad_signature;
        return false;
    }
    read_header(r, file);
    if (r.status != status::ok)
        return false;
    if (r.composite || r.keep_alpha)
        look_for_transparency(r, file);
    // Must follow the search for tRNS and come before the allocation, because a composited picture
    // may need another depth and so another stride. Null means that rows are stored in the file's
    // own format.
    t_png_store_row composite_store = png_choose_composite_store(r);
    if (composite_store) {
        r.output_depth = png_composite_depth(r);
        r.output_stride = row_stride(r.width, r.output_depth);
    }
    // Larger sizes would turn negative in the casts to 32-bit signed values.
    auto block =
        r.width > 0x7FFFFFFFu || r.height > 0x7FFFFFFFu
            ? std::nullopt
            : allocate_image(static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height), r.output_depth);
    if (!block) {
        r.status = status::too_large;
        return false;
    }
    r.block = std::move(*block);
    r.store_row = composite_store ? composite_store : png_choose_store(r);
    // Kept alpha goes to a block of its own. The row function already chosen moves to
    // colour_store, and the alpha function takes its place as store_row.
    if (t_png_store_row alpha_store = png_choose_alpha_store(r)) {
        auto alpha = allocate_alpha_block(static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height));
        if (!alpha) {
            r.block = {};
            r.status = status::too_large;
            return false;
        }
        r.alpha_block = std::move(*alpha);
        r.colour_store = r.store_row;
        r.store_row = alpha_store;
    }
    read_chunks(r, file);
    free_buffers(r);
    if (r.status != status::ok) {
        r.block = {};
        r.alpha_block = {};
        return false;
    }
    // These steps need the decoded rows. The palette is composited after the ramp, which writes
    // the gray entries afresh and would otherwise undo it.
    png_finish_deep(r);
    fill_gray_ramp(r);
    if (r.composite)
        png_composite_palette(r);
    if (!png_alpha_from_transparency(r)) {
        r.block = {};
        r.status = status::too_large;
        return false;
    }
    image.extras = std::move(r.extras);
    adopt_image(image, std::move(r.block));
    // Without the reset, an image object that is loaded again would keep the alpha of its former
    // picture.
    if (r.alpha_block)
        attach_alpha(image, std::move(r.alpha_block));
    else
        image.alpha.reset();
    return true;
}

t_png_read_status png_load(t_image& image, platform::File& file, const t_load_options& options)
{
    t_png_reader reader{};
    reader.keep_alpha = options.keep_alpha;
    if (options.background) {
        reader.composite = true;
        // The lowest byte comes first: 0x112233 gives 0x33, 0x22, 0x11.
        reader.background[0] = static_cast<std::uint8_t>(*options.background);
        reader.background[1] = static_cast<std::uint8_t>(*options.background >> 8);
        reader.background[2] = static_cast<std::uint8_t>(*options.background >> 16);
    }
    reader.deep_allowed = options.use_profiles;
    // The result can be dropped because the status carries the same answer with its reason.
    png_read(reader, image, file);
    return reader.status;
}

t_failure failure_of(t_png_read_status status)
{
    // There is no default, so a compiler can warn about a status added later. The cases that break
    // share the return below: the header was acceptable, but the data was short or bad.
    switch (status) {
    case status::ok: return {};
    case status::no_memory:
    case status::too_large: return make_failure(failure_reason::too_large);
    case status::stopped: return make_failure(failure_reason::stopped);
    case status::bad_signature:
    case status::bad_crc:
    case status::chunk_too_long:
    case status::bad_header_length:
    case status::no_header:
    case status::zero_size:
    case status::bad_color_type:
    case status::bad_bit_depth:
    case status::bad_compression:
    case status::bad_filter_method:
    case status::bad_interlace:
    case status::bad_palette_length:
    case status::chunk_out_of_order: return make_failure(failure_reason::damaged_header);
    case status::incomplete:
    case status::bad_image_data_chunk:
    case status::inflate_failed: break;
    }
    return make_failure(failure_reason::damaged_data);
}

}  // namespace kelvane
