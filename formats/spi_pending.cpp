// No plug-in host yet: no patterns, and other content never loads.
#include "formats/spi.h"

bool spi_load(t_load_image&, const t_save_image&, const std::string&) { return false; }
std::vector<std::string> spi_patterns(const t_save_image&) { return {}; }
