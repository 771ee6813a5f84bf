/*
 * Reads the window program's arguments, builds its usage text and tells whether a display is set.
 * The parser only fills a record or an error text; printing and exiting are left to the caller.
 */
#include "ui/command_line.h"

#include "platform/file_system.h"
#include "ui/help.h"
#include "ui/ui_text.h"

#include <cstdlib>

namespace kelvane {

std::optional<t_window_arguments> parse_window_arguments(const std::vector<std::string>& arguments, std::string& error)
{
    t_window_arguments parsed;
    // Set by "--": from then on a folder whose name starts with a dash can be given.
    bool only_paths = false;
    for (const auto& argument : arguments) {
        if (!only_paths && argument == "--") {
            only_paths = true;
        } else if (!only_paths && (argument == "--help" || argument == "-h")) {
            // Parsing goes on, so a wrong argument after --help is still an error.
            parsed.help = true;
        } else if (!only_paths && argument == "--version") {
            parsed.version = true;
        } else if (!only_paths && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here; it is taken as a path.
            error = ui_string("unknown option {1}", {argument});
            return std::nullopt;
        } else if (!parsed.input_folder.empty()) {
            error = ui_string("give only one folder: {1}", {argument});
            return std::nullopt;
        } else {
            switch (platform::stat_path(argument)) {
            case platform::path_type::folder: parsed.input_folder = argument; break;
            case platform::path_type::file: {
                std::size_t slash = argument.rfind('/');
                // "a.jpg" gives ".", "/a.jpg" gives "/" and "/p/a.jpg" gives "/p". The result is
                // not empty, which the check for a second folder relies on.
                parsed.input_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : argument.substr(0, slash);
                break;
            }
            case platform::path_type::none:
                error = ui_string("{1}: no such file or folder", {argument});
                return std::nullopt;
            }
        }
    }
    return parsed;
}

std::string window_usage(const std::string& help_folder, const std::string& plugin_folder)
{
    return ui_string("Usage: kelvane [FOLDER]\n"
                     "Opens the Kelvane window. A folder given is listed as the input folder\n"
                     "(a file given stands for its folder).\n"
                     "\n"
                     "  -h, --help     show this help and exit\n"
                     "      --version  show the version and exit\n"
                     "\n"
                     "Help: {1}/index.html\n"
                     "Plug-ins: {2}\n"
                     "For conversions on the command line use kelvane-batch (kelvane-batch --help).\n",
                     {help_pages_folder(help_folder), plugin_folder});
}

bool display_available()
{
    // One variable is enough, and one set to an empty value counts as not set. No connection to
    // the display is tried.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && value[0] != '\0')
            return true;
    return false;
}

}  // namespace kelvane
