/*
 * Builds folder paths as text from the running program's own path, cut after its last slash. Only
 * program_folder() asks the file system, and only about the folder beside the program; the
 * installed path is returned unchecked.
 */
#include "platform/program_folders.h"

#include "platform/file_system.h"

namespace kelvane {

namespace platform {

std::string program_folder(const std::string& beside, const std::string& installed_relative)
{
    std::string program = executable_path();
    std::string folder = program.substr(0, program.rfind('/') + 1);
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which leaves the folder empty.
    if (folder.empty())
        folder = "./";
    if (stat_path(folder + beside) == path_type::folder)
        return folder + beside;
    return folder + installed_relative;
}

// The build sets the installed folders relative to the programs' folder.
std::string help_folder() { return program_folder("help", KELVANE_HELP_FROM_BIN); }
std::string locale_folder()
{
    std::string program = executable_path();
    return program.substr(0, program.rfind('/') + 1) + KELVANE_LOCALE_FROM_BIN;
}

}  // namespace platform

}  // namespace kelvane
