// The folder history of a folder box: most recent first, no two items equal
// ignoring case, at most 8.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

void push_folder_history(std::vector<std::string>& items, const std::string& folder);

}  // namespace kelvane
