// Placeholder until the JPEG codec exists: a file that needs it fails.
#include "formats/jpeg.h"

bool jpeg_load(t_load_image&, platform::File&) { return false; }
bool jpeg_save(const t_save_image&, const t_load_image&, const std::string&, platform::File&) { return false; }
bool jpeg_transform(const t_save_image&, const std::string&, platform::File&, bool, t_window_ui&) { return false; }
