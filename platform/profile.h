// Private-profile (INI) files: sections and keys match ignoring ASCII case; a
// key written replaces its line in place or is added at the end of its
// section; a missing section is added at the end; unknown lines stay. The
// whole text is kept in memory and written back atomically.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

namespace platform {

class Profile {
public:
    // A missing or unreadable file reads as empty.
    static Profile load(const std::string& path);

    // Like GetPrivateProfileIntA: optional sign, leading decimal digits,
    // default when none. Out-of-range numbers wrap as a 32-bit value would.
    int get_int(const std::string& section, const std::string& key, int default_value) const;
    // At most max_length bytes come back.
    std::string get_string(const std::string& section, const std::string& key,
                           const std::string& default_value, std::size_t max_length) const;
    void set_string(const std::string& section, const std::string& key, const std::string& value);

    // Writes a complete new file and renames it over the old one.
    bool save(const std::string& path) const;

private:
    std::vector<std::string> lines_;
};

}  // namespace platform

}  // namespace kelvane
