// The lossless JPEG rotation: the input's DCT coefficients, turned by the rotation
// setting, written again with optimised Huffman tables (sequential, or
// progressive by jpeg_progressive), with the input's markers copied by
// jpeg_markers. With exif_turn the EXIF Orientation's own transform comes
// first, combined with the turn into one, and a copied EXIF then says
// Orientation 1 with the output's dimensions. The in-memory image is not
// involved.
#include "formats/jpeg.h"
#include "formats/exif.h"
#include "formats/jpeg_codec.h"
#include "formats/jpeg_extras.h"
#include "formats/jpeg_lossless.h"
#include "platform/page_alloc.h"

#include <cstring>
#include <jerror.h>

namespace kelvane {

namespace {

struct t_transform_context {
    jpeg_decompress_struct source;
    jpeg_compress_struct destination;
    t_jpeg_error source_error;
    t_jpeg_error destination_error;
    std::jmp_buf jump;
    jpeg_transform_info transform;
    t_scan_limit scans;
    t_encode_stop writing_stop;
    t_jpeg_transform_status status;  // what a jump from the reading side means here
};

t_jpeg_transform_status status_of_error(const t_transform_context& context)
{
    if (jpeg_scan_limit_exceeded(context.scans))
        return t_jpeg_transform_status::too_many_scans;
    if (jpeg_stopped(context.scans) || context.writing_stop.stopped)
        return t_jpeg_transform_status::stopped;
    if (context.destination_error.manager.msg_code == JERR_FILE_WRITE)
        return t_jpeg_transform_status::write_failed;
    if (jpeg_memory_error(context.source_error) || jpeg_memory_error(context.destination_error))
        return t_jpeg_transform_status::too_large;
    return context.status;
}

JXFORM_CODE transform_code(const t_jpeg_transform_options& options)
{
    if (!options.rotate)
        return JXFORM_NONE;
    switch (options.rotation) {
    case t_rotation::left90: return JXFORM_ROT_270;
    case t_rotation::half_turn: return JXFORM_ROT_180;
    case t_rotation::right90: return JXFORM_ROT_90;
    }
    return JXFORM_NONE;
}

// What turns a picture stored with the orientation upright.
JXFORM_CODE upright_transform(t_orientation orientation)
{
    switch (orientation) {
    case t_orientation::upright: return JXFORM_NONE;
    case t_orientation::mirrored: return JXFORM_FLIP_H;
    case t_orientation::upside_down: return JXFORM_ROT_180;
    case t_orientation::flipped: return JXFORM_FLIP_V;
    case t_orientation::transposed: return JXFORM_TRANSPOSE;
    case t_orientation::turned_left: return JXFORM_ROT_90;
    case t_orientation::transversed: return JXFORM_TRANSVERSE;
    case t_orientation::turned_right: return JXFORM_ROT_270;
    }
    return JXFORM_NONE;
}

// The kept EXIF markers, edited in place for the turned output.
void mark_upright(j_decompress_ptr source, j_compress_ptr destination)
{
    t_exif_changes changes;
    changes.orientation = t_orientation::upright;
    changes.width = destination->image_width;
    changes.height = destination->image_height;
    for (jpeg_saved_marker_ptr marker = source->marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0", 5) == 0)
            exif_edit(std::span<std::uint8_t>(marker->data + 6, marker->data_length - 6), changes);
}

// keep_all, and a hand-edited number outside the three, copies everything.
JCOPY_OPTION copy_option(t_jpeg_markers markers)
{
    switch (markers) {
    case t_jpeg_markers::keep_comments: return JCOPYOPT_COMMENTS;
    case t_jpeg_markers::discard_all: return JCOPYOPT_NONE;
    default: return JCOPYOPT_ALL;
    }
}

t_jpeg_transform_status transform(t_transform_context& context, const t_jpeg_transform_options& options,
                                  platform::File& input, platform::File& output)
{
    jpeg_decompress_struct& source = context.source;
    jpeg_compress_struct& destination = context.destination;
    source.err = jpeg_error_setup(context.source_error, context.jump);
    destination.err = jpeg_error_setup(context.destination_error, context.jump);
    if (setjmp(context.jump)) {
        jpeg_destroy_compress(&destination);
        jpeg_destroy_decompress(&source);
        return status_of_error(context);
    }
    context.status = t_jpeg_transform_status::damaged_header;
    jpeg_create_decompress(&source);
    jpeg_create_compress(&destination);
    jpeg_limit_scans(&source, context.scans);
    jpeg_stop_encoding_on_request(&destination, context.writing_stop);
    // Both coefficient images live in the source's memory: an absurd size
    // fails like an absurd image instead of exhausting the machine.
    destination.mem->max_memory_to_use = platform::page_alloc_limit;
    source.mem->max_memory_to_use = destination.mem->max_memory_to_use;
    jpeg_file_source(&source, input);
    const JCOPY_OPTION copy = copy_option(options.markers);
    jcopy_markers_setup(&source, copy);
    if (options.turn_upright)
        jpeg_keep_extras_markers(&source);
    jpeg_read_header(&source, TRUE);
    context.status = t_jpeg_transform_status::damaged_data;
    const t_orientation orientation = options.turn_upright ? jpeg_extras(&source).orientation : t_orientation::upright;
    context.transform.transform = jtransform_combine(upright_transform(orientation), transform_code(options));
    context.transform.trim = options.trim;
    jtransform_request_workspace(&source, &context.transform);
    jvirt_barray_ptr* source_arrays = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &destination);
    destination.optimize_coding = TRUE;
    // Keeping everything: a JFIF marker exactly when the input had one.
    if (options.markers == t_jpeg_markers::keep_all)
        destination.write_JFIF_header = source.saw_JFIF_marker;
    if (options.progressive)
        jpeg_simple_progression(&destination);
    jvirt_barray_ptr* arrays = jtransform_adjust_parameters(&source, &destination, source_arrays, &context.transform);
    if (orientation != t_orientation::upright && copy == JCOPYOPT_ALL)
        mark_upright(&source, &destination);
    jpeg_file_destination(&destination, output);
    jpeg_write_coefficients(&destination, arrays);
    jcopy_markers_execute(&source, &destination, copy);
    jtransform_execute_transformation(&source, &destination, source_arrays, &context.transform);
    jpeg_finish_compress(&destination);
    jpeg_finish_decompress(&source);
    jpeg_destroy_compress(&destination);
    jpeg_destroy_decompress(&source);
    return t_jpeg_transform_status::ok;
}

}  // namespace

t_jpeg_transform_status jpeg_transform(const t_jpeg_transform_options& options, const std::string& input_path,
                                       platform::File& output, bool* edge_in_place)
{
    platform::File input = platform::File::open_read(input_path);
    if (!input.is_open())
        return t_jpeg_transform_status::unreadable;
    unsigned char start[2] = {};
    if (!input.read_exact(start, 2) || start[0] != 0xFF || start[1] != 0xD8)
        return t_jpeg_transform_status::not_jpeg;
    if (!input.seek(0))
        return t_jpeg_transform_status::unreadable;
    t_transform_context context{};
    const t_jpeg_transform_status status = transform(context, options, input, output);
    if (edge_in_place)
        *edge_in_place = status == t_jpeg_transform_status::ok && context.transform.edge_in_place;
    return status;
}

}  // namespace kelvane
