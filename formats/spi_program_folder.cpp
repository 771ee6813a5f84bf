/*
 * Derives the shipped plug-ins' folder from the running program's path; empty when that path is
 * unknown.
 */
#include "formats/spi.h"

#include "platform/file_system.h"
#include "platform/paths.h"

namespace kelvane {

std::string spi_program_folder()
{
    const std::string program = platform::executable_path();
    if (program.empty())
        return {};
    return directory_part(program) + KELVANE_PLUGINS_FROM_BIN;
}

}  // namespace kelvane
