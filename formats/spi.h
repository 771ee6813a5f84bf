// The host for image plug-ins in the plug-in folder.
#pragma once

#include "core/load_image.h"
#include "core/save_image.h"

#include <string>
#include <vector>

// Loads the file through the first plug-in of the plug-in folder that reads it.
bool spi_load(t_load_image& image, const t_save_image& settings, const std::string& path);

// The file patterns the plug-ins declare ("*.pic"), lower case, without
// duplicates and without BMP, PNG and JPEG patterns; at most 100.
std::vector<std::string> spi_patterns(const t_save_image& settings);
