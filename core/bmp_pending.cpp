/*
 * Defines BMP loading and saving that touch nothing and return false.
 */
#include "core/bmp.h"

bool bmp_load(t_load_image&, platform::File&, std::uint64_t) { return false; }
bool bmp_save(const t_load_image&, std::uint8_t, platform::File&) { return false; }
