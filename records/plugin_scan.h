// The plug-ins the last scan found: those of the user's plug-in folder,
// then those of the program's own. Held beside the settings by the programs,
// a run and each of its workers; never stored.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

struct t_plugin_scan {
    std::string folder;  // the user's plug-in folder (the setting SPI) as it was scanned
    std::vector<std::string> names;  // file names of the plug-ins found in it
    // The program's own plug-in folder (the shipped plug-ins), set by the
    // programs at start-up; empty for none.
    std::string program_folder;
    std::vector<std::string> program_names;  // file names of the plug-ins found there
};

}  // namespace kelvane
