// Placeholder until the PNG codec exists: a file that needs it fails.
#include "formats/png.h"

bool png_load(t_load_image&, platform::File&) { return false; }
bool png_save(const t_save_image&, const t_load_image&, const std::string&, platform::File&) { return false; }
