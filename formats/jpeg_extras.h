// The EXIF (APP1 "Exif\0\0") and ICC profile (APP2 "ICC_PROFILE\0" chunks)
// of a JPEG file, from the markers the decompressor kept.
#pragma once

#include "records/image_extras.h"

#include <cstdio>
#include <jpeglib.h>

namespace kelvane {

// Asks the decompressor to keep APP1 and APP2, before jpeg_read_header.
void jpeg_keep_extras_markers(j_decompress_ptr decompressor);

// The first EXIF block with its orientation, and the profile when its
// chunks are complete and consistent; what is damaged is left out.
t_image_extras jpeg_extras(j_decompress_ptr decompressor);

}  // namespace kelvane
