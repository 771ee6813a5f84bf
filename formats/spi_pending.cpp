// No plug-in host yet: no plug-ins, no patterns, and other content never loads.
#include "formats/spi.h"

void spi_scan(t_save_image& settings) { settings.plugin_names.names.clear(); }
std::vector<std::string> spi_patterns(const t_save_image&) { return {}; }
std::vector<t_spi_row> spi_list_rows(const t_save_image&) { return {}; }
bool spi_load(t_load_image&, t_save_image&, const std::string&) { return false; }
