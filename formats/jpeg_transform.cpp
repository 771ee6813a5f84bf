// Output format 2003: the input's DCT coefficients, turned by the rotation
// setting, written again with optimised Huffman tables (sequential, or
// progressive by jpeg_progressive), with the input's markers copied by
// jpeg_markers. The in-memory image is not involved.
#include "records/codes.h"
#include "formats/jpeg.h"
#include "formats/jpeg_codec.h"
#include "formats/jpeg_lossless.h"
#include "platform/page_alloc.h"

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
    t_jpeg_transform_status status;  // what a jump from the reading side means here
};

t_jpeg_transform_status status_of_error(const t_transform_context& context)
{
    if (jpeg_scan_limit_exceeded(context.scans))
        return t_jpeg_transform_status::too_many_scans;
    if (context.destination_error.manager.msg_code == JERR_FILE_WRITE)
        return t_jpeg_transform_status::write_failed;
    if (jpeg_memory_error(context.source_error) || jpeg_memory_error(context.destination_error))
        return t_jpeg_transform_status::too_large;
    return context.status;
}

JXFORM_CODE transform_code(const t_save_image& settings)
{
    if (!settings.rotate_on)
        return JXFORM_NONE;
    switch (settings.rotation) {
    case codes::rotate_left90: return JXFORM_ROT_270;
    case codes::rotate_180: return JXFORM_ROT_180;
    case codes::rotate_right90: return JXFORM_ROT_90;
    default: return JXFORM_NONE;
    }
}

// A value other than the three codes copies everything.
JCOPY_OPTION copy_option(std::int32_t markers)
{
    switch (markers) {
    case codes::markers_keep_comments: return JCOPYOPT_COMMENTS;
    case codes::markers_discard_all: return JCOPYOPT_NONE;
    default: return JCOPYOPT_ALL;
    }
}

t_jpeg_transform_status transform(t_transform_context& context, const t_save_image& settings,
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
    // Both coefficient images live in the source's memory: an absurd size
    // fails like an absurd image instead of exhausting the machine.
    destination.mem->max_memory_to_use = platform::page_alloc_limit;
    source.mem->max_memory_to_use = destination.mem->max_memory_to_use;
    jpeg_file_source(&source, input);
    const JCOPY_OPTION copy = copy_option(settings.jpeg_markers);
    jcopy_markers_setup(&source, copy);
    jpeg_read_header(&source, TRUE);
    context.status = t_jpeg_transform_status::damaged_data;
    context.transform.transform = transform_code(settings);
    jtransform_request_workspace(&source, &context.transform);
    jvirt_barray_ptr* source_arrays = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &destination);
    destination.optimize_coding = TRUE;
    // Keeping everything: a JFIF marker exactly when the input had one.
    if (settings.jpeg_markers == codes::markers_keep_all)
        destination.write_JFIF_header = source.saw_JFIF_marker;
    if (settings.jpeg_progressive)
        jpeg_simple_progression(&destination);
    jvirt_barray_ptr* arrays = jtransform_adjust_parameters(&source, &destination, source_arrays, &context.transform);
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

t_jpeg_transform_status jpeg_transform(const t_save_image& settings, const std::string& input_path,
                                       platform::File& output)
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
    return transform(context, settings, input, output);
}

}  // namespace kelvane
