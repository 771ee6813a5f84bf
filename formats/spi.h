// The host for image plug-ins: those of the user's plug-in folder (the
// setting SPI) and, after them, those of the program's own plug-in folder,
// the shipped ones.
#pragma once

#include "records/failure.h"
#include "records/image_extras.h"
#include "imaging/shrink.h"
#include "records/image.h"
#include "records/plugin_scan.h"

#include <string>
#include <vector>

namespace kelvane {

// Rebuilds the scan from the user's plug-in folder (the setting SPI) and
// the scan's program folder: the input plug-ins found in each, in search
// order, at most 100 from each; none from a folder that is not a folder.
// The program's folder is left out when it is the user's. Called once per
// listing, run, drop and plug-in page update; loading a file uses the last
// scan.
void spi_scan(t_plugin_scan& plugins, const std::string& user_folder);

// Whether the last scan found any plug-in.
bool spi_available(const t_plugin_scan& plugins);

// The program's own plug-in folder: beside the running program, at the
// place the build gives (the build tree and an installation alike).
std::string spi_program_folder();

// The file patterns the plug-ins declare ("*.pic"), lower case, without
// duplicates and without BMP, PNG and JPEG patterns; at most 100. An empty
// pattern declared between two ";" ends the list: nothing after it is
// returned. Reads the plug-ins the scan named.
std::vector<std::string> spi_patterns(const t_plugin_scan& plugins);

// One row of the plug-in page's list.
struct t_spi_row {
    std::string file_name;  // "ファイル名"
    std::string name;  // info 1: the plug-in's own name
    bool shipped = false;  // from the program's own folder
    std::string extensions;  // "対応拡張子": info 2, 4, ... joined with ";"
    std::string formats;  // "対応形式": info 3, 5, ... joined with "/"
};
std::vector<t_spi_row> spi_list_rows(const t_plugin_scan& plugins);

enum class t_spi_status {
    ok,
    no_plugin,  // none of the plug-ins reads the file
    // The plug-in that took the file said why it could not read it: not a
    // file of its format after all, damaged or cut short, too large, or
    // the file could not be read.
    not_its_format,
    damaged,
    unreadable,
    plugin_failed,  // GetPicture missing, or failed without a reason
    bad_bitmap,  // the plug-in's bitmap breaks the interface's layout
    too_large,
    too_many_pixels,  // declared, for the file's size (records/declared_pixels.h)
    stopped,  // the run was asked to stop while the plug-in read the file
};
struct t_spi_outcome {
    t_spi_status status = t_spi_status::ok;
    std::string plugin;  // the file name of the plug-in that took the file
};
t_failure failure_of(const t_spi_outcome& outcome);

// Loads the file through the first plug-in of the last scan that reads it.
// ok: the image holds a new block, an earlier one released (the caller
// records it), and its extras the picture's profile: the one handed over,
// or one made from its coded colour description. A 32-bit bitmap with alpha
// arrives as 24 bits: composited onto the options' background, or with the
// alpha dropped. With use_profiles, 16-bit samples are taken and converted
// to sRGB from them (the profile then dropped). With scaled_decode, the
// plug-in may decode the picture down to the shrink's size. The public
// plug-in interface is formats/kelvane_spi.h.
t_spi_outcome spi_load(t_image& image, const t_plugin_scan& plugins, const std::string& path,
                       const t_load_options& options = {}, const t_shrink_options& shrink = {});

// The frames or pages of the file, as the plug-in that reads it counts
// them: 1 for a file of one picture, for a plug-in that does not count, and
// for a file no plug-in reads (its load then fails as any other).
std::uint32_t spi_frame_count(const t_plugin_scan& plugins, const std::string& path);

}  // namespace kelvane
