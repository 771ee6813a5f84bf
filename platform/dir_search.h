// Directory search: the last path component is matched against * and ?
// ignoring ASCII case; matches come sorted by a case-insensitive byte
// comparison of their names. "." and ".." never match; dot files do.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kelvane {

namespace platform {

struct t_find_data {
    std::string name;  // last component only
    std::uint64_t size = 0;  // bytes
    std::time_t modified = 0;
    bool is_folder = false;
    bool read_only = false;  // the owner may not write it
    bool hidden = false;  // the name starts with "."
};

// Every match of the pattern (a folder, "/", and a last component that may
// hold wildcards). A pattern ending in "/" matches nothing.
std::vector<t_find_data> find_files(const std::string& pattern);

// What find_files gives for folder + "/" + pattern, for each pattern, from
// one pass over the folder (a pattern holding "/" is searched on its own).
std::vector<std::vector<t_find_data>> find_files_each(const std::string& folder,
                                                      const std::vector<std::string>& patterns);

// Whether a last component matches a wildcard pattern, ignoring ASCII case.
bool wildcard_match(const std::string& pattern, const std::string& name);

}  // namespace platform

}  // namespace kelvane
