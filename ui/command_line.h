// The window program's command line: --help, --version and a folder (or a
// file, which stands for its folder) to list as the input folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

struct t_window_arguments {
    bool help = false;
    bool version = false;
    std::string input_folder;  // empty: the start-up rule of the settings
};

// Nothing, with the message in error, for an unknown option, a second
// folder or a path that does not exist. Qt's own options are gone already.
std::optional<t_window_arguments> parse_window_arguments(const std::vector<std::string>& arguments, std::string& error);

// The usage text, with the folders the help pages and the shipped plug-ins
// are read from.
std::string window_usage(const std::string& help_folder, const std::string& plugin_folder);

// Whether a window can be opened at all: a display, or a Qt platform chosen.
bool display_available();

}  // namespace kelvane
