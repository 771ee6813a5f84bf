// The in-memory image as a Qt image: what the preview keeps of a file, in
// place of a device bitmap.
#pragma once

#include "records/image.h"

#include <QImage>

namespace kelvane {

// A copy of the loaded block, rows turned top-down: 1, 4 and 8 bits give an
// indexed image whose colour table has biClrUsed entries (all 2^bits when 0
// or more), the missing ones black; 24 bits give blue-green-red pixels.
// A null image when there is no block, another bit count, or no memory.
QImage image_from_block(const t_image& image);

}  // namespace kelvane
