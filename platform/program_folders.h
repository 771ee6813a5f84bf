// The folders of the files that come with the programs (help pages, message
// catalogs): beside the running program in the build tree,
// or where the install put them, found from the program's own place.
#pragma once

#include <string>

namespace kelvane {

namespace platform {

// The program's folder + beside when that is a folder (the build tree),
// else the program's folder + the installed path relative to it.
std::string program_folder(const std::string& beside, const std::string& installed_relative);

// The help pages: help/ beside the program, else the installed ones.
std::string help_folder();
// The message catalogs, where the install puts them as seen from the
// program; the build tree keeps them at the same place as seen from its
// programs' folders.
std::string locale_folder();

}  // namespace platform

}  // namespace kelvane
