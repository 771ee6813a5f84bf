/*
 * Puts a folder at the front of a history, erasing equal items first so a repeat pushes nothing
 * out.
 */
#include "run/folder_history.h"

#include <strings.h>

namespace kelvane {

void push_folder_history(std::vector<std::string>& items, const std::string& folder)
{
    std::erase_if(items, [&](const std::string& item) { return strcasecmp(item.c_str(), folder.c_str()) == 0; });
    items.insert(items.begin(), folder);
    if (items.size() > 8)
        items.resize(8);
}

}  // namespace kelvane
