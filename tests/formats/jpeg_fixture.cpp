/*
 * Makes synthetic pictures, encodes them with libjpeg in memory, and decodes files back into
 * pixels or raw coefficients for comparison. A codec error jumps out of the library to the setjmp
 * in run_encode or run_decode, whose working state lives in a context owned by the caller, so that
 * it outlasts the jump. Other helpers split a file into its marker segments, or pass bytes through
 * the program's own load, save and transformation by way of files in a temporary folder. Pictures
 * are top-down with red first, images bottom-up with blue first; image_pixel and picture_to_image
 * bridge the two.
 */
#include "tests/formats/jpeg_fixture.h"

#include "formats/jpeg.h"
#include "run/image_steps.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <vector>

namespace kelvane {

namespace {

// The manager must stay the first member: jump_back gets only the library's pointer to it and
// casts that to the whole struct to reach the jump buffer.
struct t_test_error {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// error_exit must not return to the library, and the standard handler would end the whole test
// process. The 1 makes setjmp return a second time with a nonzero value, which selects the cleanup
// branch.
[[noreturn]] void jump_back(j_common_ptr codec) { std::longjmp(reinterpret_cast<t_test_error*>(codec->err)->jump, 1); }
// Swallows warnings and trace messages. Damage the library merely warns about therefore does not
// fail a decoding; only error_exit does.
void quiet(j_common_ptr, int) {}

jpeg_error_mgr* test_error(t_test_error& error)
{
    // This fills in every handler, so the two overrides have to follow it.
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jump_back;
    error.manager.emit_message = quiet;
    return &error.manager;
}

void skew_tables(jpeg_compress_struct& compressor, int quality)
{
    unsigned int luminance[64];
    unsigned int chrominance[64];
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            luminance[row * 8 + column] = static_cast<unsigned>(2 + row + 3 * column);
            chrominance[row * 8 + column] = static_cast<unsigned>(3 + 4 * row + column);
        }
    // Quality 90 gives a scale of 20 percent, and the tables stay asymmetric after rounding:
    // luminance at row 0, column 7 is 23 and becomes (23 × 20 + 50) / 100 = 5, while row 7, column
    // 0 is 9 and becomes 2.
    const int scale = jpeg_quality_scaling(quality);
    jpeg_add_quant_table(&compressor, 0, luminance, scale, TRUE);
    jpeg_add_quant_table(&compressor, 1, chrominance, scale, TRUE);
}

// Must be zeroed before run_encode: a null buffer tells jpeg_mem_dest to allocate one itself. The
// compressor keeps pointers to the other members, so the context must not move during the
// encoding.
struct t_encode_context {
    jpeg_compress_struct compressor;
    t_test_error error;
    unsigned char* buffer;
    unsigned long size;
    std::vector<jpeg_scan_info> script;  // lives until the file is finished
};

// One DC scan, then the AC bands spread as evenly as they go over the
// components and, within one, over the 63 coefficients.
std::vector<jpeg_scan_info> scan_script(int components, int scans)
{
    // The element is zero-initialized, so Ss, Se, Ah and Al are 0: coefficient 0 alone, at full
    // precision.
    std::vector<jpeg_scan_info> script(1);
    script[0].comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        script[0].component_index[c] = c;
    const int bands = scans - 1;
    for (int c = 0; c < components; ++c) {
        // The remainder goes to the first components: 101 scans over 3 components leave 100 bands,
        // split 34, 33 and 33.
        const int own = bands / components + (c < bands % components ? 1 : 0);
        int first = 1;
        for (int band = 0; band < own; ++band) {
            // The first bands take the remainder, so the widths add up to 63. With 33 bands, 63 /
            // 33 = 1 and 30 are left over: 30 bands of 2 and 3 of 1. A component with no band
            // skips the loop, and with it the division by zero.
            const int width = 63 / own + (band < 63 % own ? 1 : 0);
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = first;
            scan.Se = first + width - 1;
            script.push_back(scan);
            first += width;
        }
    }
    return script;
}

bool run_encode(t_encode_context& context, const t_picture& picture, const t_encode_options& options)
{
    jpeg_compress_struct& compressor = context.compressor;
    compressor.err = test_error(context.error);
    // Set before jpeg_create_compress, which can itself raise an error. Destroying a compressor
    // that was never created is harmless here because the context starts zeroed.
    if (setjmp(context.error.jump)) {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    jpeg_create_compress(&compressor);
    jpeg_mem_dest(&compressor, &context.buffer, &context.size);
    compressor.image_width = static_cast<JDIMENSION>(picture.width);
    compressor.image_height = static_cast<JDIMENSION>(picture.height);
    compressor.input_components = picture.components;
    compressor.in_color_space = options.input_space;
    // Reads in_color_space, which must therefore be set already. jpeg_set_colorspace then replaces
    // the file's color space and resets the sampling factors, so the loop over options.sampling
    // has to come after both.
    jpeg_set_defaults(&compressor);
    jpeg_set_colorspace(&compressor, options.file_space);
    // Surplus pairs are ignored: a gray file uses just the first of the three default ones.
    // Components beyond the list keep the library's factors.
    for (std::size_t c = 0; c < options.sampling.size() && static_cast<int>(c) < compressor.num_components; ++c) {
        compressor.comp_info[c].h_samp_factor = options.sampling[c].first;
        compressor.comp_info[c].v_samp_factor = options.sampling[c].second;
    }
    if (options.skewed_tables)
        skew_tables(compressor, options.quality);
    else
        jpeg_set_quality(&compressor, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&compressor);
    // Replaces the script jpeg_simple_progression may have set. The library turns progressive by
    // itself when a scan covers less than coefficients 0 to 63, so options.progressive need not be
    // set.
    if (options.scans > 0) {
        context.script = scan_script(compressor.num_components, options.scans);
        compressor.scan_info = context.script.data();
        compressor.num_scans = static_cast<int>(context.script.size());
    }
    compressor.arith_code = options.arithmetic;
    compressor.write_JFIF_header = options.write_jfif;
    // jpeg_set_colorspace has already decided whether this color space calls for the marker; the
    // option can suppress it but not add one.
    compressor.write_Adobe_marker = compressor.write_Adobe_marker && options.write_adobe;
    jpeg_start_compress(&compressor, TRUE);
    // The library accepts extra markers only after jpeg_start_compress and before the first
    // scanline.
    for (const t_marker& marker : options.markers)
        jpeg_write_marker(&compressor, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));
    const auto stride = static_cast<std::size_t>(picture.width) * picture.components;
    while (compressor.next_scanline < compressor.image_height) {
        // The library's row type is not const, though the encoder only reads the samples.
        auto* row = const_cast<JSAMPLE*>(picture.samples.data() + stride * compressor.next_scanline);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    // Flushes the last bytes and stores the final buffer address and size in the context; before
    // this call they do not describe a complete file.
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return true;
}

struct t_decode_context {
    jpeg_decompress_struct decompressor;
    t_test_error error;
};

// Call it after jpeg_start_decompress or jpeg_read_coefficients. The color space recorded is the
// one stored in the file, not that of the decoded samples.
void read_parameters(const jpeg_decompress_struct& decompressor, t_decoded_jpeg& out)
{
    out.width = static_cast<int>(decompressor.image_width);
    out.height = static_cast<int>(decompressor.image_height);
    out.color_space = decompressor.jpeg_color_space;
    out.progressive = decompressor.progressive_mode;
    out.saw_jfif = decompressor.saw_JFIF_marker;
    out.saw_adobe = decompressor.saw_Adobe_marker;
    out.density_unit = decompressor.density_unit;
    out.x_density = decompressor.X_density;
    out.y_density = decompressor.Y_density;
    for (int c = 0; c < decompressor.num_components; ++c) {
        const jpeg_component_info& component = decompressor.comp_info[c];
        out.sampling.emplace_back(component.h_samp_factor, component.v_samp_factor);
        std::array<std::uint16_t, 64> table{};
        const JQUANT_TBL* source = decompressor.quant_tbl_ptrs[component.quant_tbl_no];
        // An empty table slot leaves the 64 entries zero.
        for (int i = 0; i < 64 && source; ++i)
            table[i] = source->quantval[i];
        out.tables.push_back(table);
    }
}

// Fills either the coefficients or the samples, never both. On an error, out keeps whatever was
// stored before the jump, so callers must look at ok first.
bool run_decode(t_decode_context& context, const t_bytes& file, bool coefficients, t_decoded_jpeg& out)
{
    jpeg_decompress_struct& decompressor = context.decompressor;
    decompressor.err = test_error(context.error);
    if (setjmp(context.error.jump)) {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&decompressor, TRUE);
    if (coefficients) {
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&decompressor);
        read_parameters(decompressor, out);
        for (int c = 0; c < decompressor.num_components; ++c) {
            const jpeg_component_info& component = decompressor.comp_info[c];
            // These counts leave out the blocks that pad the last MCU. For 37 pixels at 4:2:0,
            // luminance has 5 blocks across although its MCUs span 6, and each chroma component
            // has 3.
            out.width_in_blocks.push_back(static_cast<int>(component.width_in_blocks));
            out.height_in_blocks.push_back(static_cast<int>(component.height_in_blocks));
            std::vector<JCOEF> blocks;
            for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
                // The pointer is good only until the next access to the array, so each block row
                // is copied before the following one is requested.
                JBLOCKARRAY rows = decompressor.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&decompressor),
                                                                        arrays[c], row, 1, FALSE);
                for (JDIMENSION column = 0; column < component.width_in_blocks; ++column)
                    blocks.insert(blocks.end(), rows[0][column], rows[0][column] + 64);
            }
            out.coefficients.push_back(std::move(blocks));
        }
    } else {
        jpeg_start_decompress(&decompressor);
        read_parameters(decompressor, out);
        out.components = decompressor.output_components;
        const auto stride = static_cast<std::size_t>(decompressor.output_width) * decompressor.output_components;
        // The output dimensions are settled by jpeg_start_decompress, so the buffer cannot be
        // sized earlier.
        out.samples.resize(stride * decompressor.output_height);
        while (decompressor.output_scanline < decompressor.output_height) {
            JSAMPROW row = out.samples.data() + stride * decompressor.output_scanline;
            jpeg_read_scanlines(&decompressor, &row, 1);
        }
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return true;
}

t_decoded_jpeg decode(const t_bytes& file, bool coefficients)
{
    t_decoded_jpeg out;
    t_decode_context context{};
    out.ok = run_decode(context, file, coefficients, out);
    return out;
}

}  // namespace

t_picture photo_picture(int width, int height, int components)
{
    t_picture picture{width, height, components, t_bytes(static_cast<std::size_t>(width) * height * components)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                double wave = std::sin(x * (0.05 + 0.02 * c) + c) * std::cos(y * (0.07 - 0.01 * c));
                int texture = static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729 + c * 31) >> 3) % 17) - 8;
                // The wave adds at most 90 either way and the texture -8 to 8, so values stay
                // within 30 to 226 and clear of the clamp. At x = y = c = 0 the result is 128 + 0
                // - 8 = 120.
                int value = 128 + static_cast<int>(90 * wave) + texture;
                picture.at(x, y, c) = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
    return picture;
}

t_picture block_picture(int width, int height)
{
    // Levels stay within 16 to 239. Block (3, 2) gets 16 + 217 = 233; block (4, 2) wraps, as 254
    // mod 224 = 30, and gets 46.
    t_picture picture{width, height, 3, t_bytes(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture.at(x, y, c) = static_cast<std::uint8_t>(16 + (37 * (x / 8) + 53 * (y / 8)) % 224);
    return picture;
}

// Returns an empty vector when the library reports an error.
t_bytes encode_jpeg(const t_picture& picture, const t_encode_options& options)
{
    t_encode_context context{};
    bool ok = run_encode(context, picture, options);
    t_bytes file;
    if (ok)
        file.assign(context.buffer, context.buffer + context.size);
    // jpeg_mem_dest leaves the buffer it allocated to the caller; destroying the compressor does
    // not release it.
    std::free(context.buffer);
    return file;
}

t_decoded_jpeg decode_jpeg(const t_bytes& file) { return decode(file, false); }
t_decoded_jpeg read_jpeg_coefficients(const t_bytes& file) { return decode(file, true); }

// Damaged input ends the walk early, and the segments found so far are returned. After a scan
// header the walk goes on bytewise through the compressed data until the next real marker.
std::vector<t_marker> jpeg_segments(const t_bytes& file)
{
    std::vector<t_marker> segments;
    std::size_t at = 0;
    while (at + 1 < file.size()) {
        if (file[at] != 0xFF) {
            ++at;  // entropy-coded data
            continue;
        }
        const int code = file[at + 1];
        if (code == 0x00 || code == 0xFF || (code >= 0xD0 && code <= 0xD7)) {
            // A fill byte advances by one because the second 0xFF may itself start a marker: in FF
            // FF DA the next round reads FF DA.
            at += code == 0xFF ? 1 : 2;  // stuffing, fill or restart
            continue;
        }
        at += 2;
        if (code == 0xD8 || code == 0xD9) {
            segments.push_back({code, {}});
            continue;
        }
        if (at + 2 > file.size())
            break;
        // Big-endian, and counting its own two bytes: 00 05 means a payload of 3. A length below 2
        // is therefore impossible.
        const std::size_t length = static_cast<std::size_t>(file[at]) << 8 | file[at + 1];
        if (length < 2 || at + length > file.size())
            break;
        segments.push_back(
            {code, t_bytes(file.begin() + static_cast<long>(at + 2), file.begin() + static_cast<long>(at + length))});
        at += length;
    }
    return segments;
}

std::vector<int> marker_codes(const t_bytes& file)
{
    std::vector<int> codes;
    for (const t_marker& segment : jpeg_segments(file))
        codes.push_back(segment.code);
    return codes;
}

std::uint8_t* image_pixel(const t_image& image, int x, int y)
{
    const std::uint64_t stride = row_stride(image.width, image.bit_count);
    // Row 0 of the picture is the last one stored: with height 19, y = 0 selects stored row 18.
    // Coordinates are not checked.
    std::uint8_t* row = image.pixels + stride * static_cast<std::uint64_t>(image.height - 1 - y);
    return row + static_cast<std::size_t>(x) * (image.bit_count / 8);
}

t_jpeg_status load_jpeg_bytes(const TempDir& folder, const t_bytes& file, t_image& image)
{
    platform::File in = platform::File::open_read(folder.write("in.jpg", file));
    return jpeg_load(image, in);
}

bool save_jpeg_bytes(const TempDir& folder, const t_settings& settings, const t_image& image,
                     const std::string& comment, t_bytes& file)
{
    const std::string path = folder.file("out.jpg");
    platform::File out = platform::File::create(path);
    bool saved = jpeg_save(jpeg_options(settings), image, comment, out);
    // Closed before the file is read back, so that the bytes are complete; a failed close counts
    // as a failed save.
    bool closed = out.close();
    file = read_file_bytes(path);
    return saved && closed;
}

t_jpeg_transform_status transform_jpeg_bytes(const TempDir& folder, const t_settings& settings, const t_bytes& input,
                                             t_bytes& output, bool* edge_in_place)
{
    const std::string path = folder.file("turned.jpg");
    platform::File out = platform::File::create(path);
    auto status = jpeg_transform(jpeg_transform_options(settings), folder.write("in.jpg", input), out, edge_in_place);
    bool closed = out.close();
    output = read_file_bytes(path);
    // A failed close overrides any status, a refusal included.
    return closed ? status : t_jpeg_transform_status::write_failed;
}

t_settings jpeg_settings()
{
    t_settings settings;
    settings.output_format = t_output_format::jpeg;
    settings.jpeg_quality = 75;
    settings.jpeg_sampling = 2;
    settings.jpeg_markers = t_jpeg_markers::keep_all;
    return settings;
}

void picture_to_image(const t_picture& picture, t_image& image)
{
    auto block = allocate_image(picture.width, picture.height, 24);
    // A failed allocation leaves the image untouched.
    if (!block)
        return;
    replace_image(image, std::move(*block));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c)
                image_pixel(image, x, y)[c] = picture.at(x, y, 2 - c);
}

}  // namespace kelvane
