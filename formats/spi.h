// The host for image plug-ins in the plug-in folder.
#pragma once

#include "core/load_image.h"
#include "core/save_image.h"

#include <string>
#include <vector>

// Rebuilds settings.plugin_names from the plug-in folder: the input
// plug-ins found, in search order, at most 100.
void spi_scan(t_save_image& settings);

// The file patterns the plug-ins declare ("*.pic"), lower case, without
// duplicates and without BMP, PNG and JPEG patterns; at most 100.
std::vector<std::string> spi_patterns(const t_save_image& settings);

// One row of the plug-in page's list.
struct t_spi_row {
    std::string file_name;   // "ファイル名"
    std::string extensions;  // "対応拡張子": info 2, 4, ... joined with ";"
    std::string formats;     // "対応形式": info 3, 5, ... joined with "/"
};
std::vector<t_spi_row> spi_list_rows(const t_save_image& settings);

// Loads the file through the first plug-in of the plug-in folder that reads
// it. True: the image holds a new block (the caller records it).
bool spi_load(t_load_image& image, t_save_image& settings, const std::string& path);
