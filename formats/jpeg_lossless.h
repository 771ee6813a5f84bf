// Lossless transformation helpers on libjpeg's coefficient interface, named
// as libjpeg's jpegtran helpers are (Debian does not ship them). Used in
// this order around jpeg_read_coefficients / jpeg_write_coefficients:
//
//   jcopy_markers_setup              before jpeg_read_header
//   jtransform_request_workspace     after jpeg_read_header
//   jtransform_adjust_parameters     after jpeg_copy_critical_parameters
//   jcopy_markers_execute            after jpeg_write_coefficients
//   jtransform_execute_transformation  before jpeg_finish_compress
//
// There is no forced grayscale. The edge blocks that a rotation cannot move
// whole (on an axis it mirrors, those past the picture's last whole iMCU)
// stay in place (see jtransform_execute_transformation), or with trim the
// output is cut to its whole iMCUs on that axis, as jpegtran -trim does.
#pragma once

#include <cstdio>
#include <jpeglib.h>

namespace kelvane {

enum JXFORM_CODE {
    JXFORM_NONE,  // coefficients copied unchanged
    JXFORM_FLIP_H,  // left and right exchanged
    JXFORM_FLIP_V,  // top and bottom exchanged
    JXFORM_TRANSPOSE,  // mirrored along the top-left to bottom-right diagonal
    JXFORM_TRANSVERSE,  // mirrored along the other diagonal
    JXFORM_ROT_90,  // 90 degrees clockwise
    JXFORM_ROT_180,
    JXFORM_ROT_270,  // 90 degrees counter-clockwise
};

// `first`, then `then`, as one transform.
JXFORM_CODE jtransform_combine(JXFORM_CODE first, JXFORM_CODE then);

struct jpeg_transform_info {
    JXFORM_CODE transform;
    bool trim;  // cut the edge blocks that cannot move
    jvirt_barray_ptr* workspace_coef_arrays;  // the output's blocks, for a rotation
    // Set by jtransform_adjust_parameters: without trim, edge blocks that
    // could not move stay where they were.
    bool edge_in_place;
};

enum JCOPY_OPTION {
    JCOPYOPT_NONE,  // no marker of the input
    JCOPYOPT_COMMENTS,  // COM markers only
    JCOPYOPT_ALL,  // COM and APP0 to APP15
};

// Asks the source's memory manager for the output's coefficient arrays, so
// that jpeg_read_coefficients realises them with its own.
void jtransform_request_workspace(j_decompress_ptr source, jpeg_transform_info* info);

// For the transforms that transpose (90 and 270 degrees, transpose and
// transverse): exchanges the destination's width and height and
// each component's sampling factors, and transposes every quantisation
// table. On an axis the transform mirrors whose size is not a whole number
// of iMCUs, cuts that size to them with trim (when one whole iMCU is
// there), else sets edge_in_place. Returns the arrays to give
// jpeg_write_coefficients.
jvirt_barray_ptr* jtransform_adjust_parameters(j_decompress_ptr source, j_compress_ptr destination,
                                               jvirt_barray_ptr* source_arrays, jpeg_transform_info* info);

// Moves the source blocks into the workspace. Per component, the whole part
// of an output axis is its complete iMCUs times the component's sampling
// factor; blocks beyond it on an axis the transform mirrors keep their place
// along that axis and are not mirrored along it.
void jtransform_execute_transformation(j_decompress_ptr source, j_compress_ptr destination,
                                       jvirt_barray_ptr* source_arrays, jpeg_transform_info* info);

// Asks the decompressor to keep the markers that the option copies, each up
// to 65,535 bytes.
void jcopy_markers_setup(j_decompress_ptr source, JCOPY_OPTION option);

// Writes the kept markers that the option copies in input order, except a
// JFIF APP0 when the destination writes its own JFIF marker and an Adobe
// APP14 when it writes its own Adobe marker.
void jcopy_markers_execute(j_decompress_ptr source, j_compress_ptr destination, JCOPY_OPTION option);

}  // namespace kelvane
