// Private-profile (INI) files: sections and keys match ignoring ASCII case; a
// key written replaces its line in place or is added at the end of its
// section; a missing section is added at the end; unknown lines stay. The
// whole text is kept in memory and written back atomically.
#pragma once

#include "platform/output_file.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kelvane {

namespace platform {

// The largest settings file read: the program's own keys with every folder
// text at its longest take under 100 KB; anything larger is no settings file
// of ours (a device that never ends, a file given by mistake).
inline constexpr std::size_t profile_size_limit = 1 << 20;

enum class profile_status { read, too_large };

class Profile {
public:
    // A missing or unreadable file reads as empty; one larger than the limit
    // reads as empty too, with status too_large, and is never saved over.
    static Profile load(const std::string& path);
    profile_status status() const { return status_; }

    // Like GetPrivateProfileIntA: optional sign, leading decimal digits,
    // default when none. Out-of-range numbers wrap as a 32-bit value would.
    int get_int(const std::string& section, const std::string& key, int default_value) const;
    // At most max_length bytes come back.
    std::string get_string(const std::string& section, const std::string& key, const std::string& default_value,
                           std::size_t max_length) const;
    void set_string(const std::string& section, const std::string& key, const std::string& value);

    // Writes a complete new file in the old one's place (OutputFile::replace):
    // only a regular file, or a new one, is ever written.
    t_place_result save(const std::string& path) const;

private:
    std::vector<std::string> lines_;
    profile_status status_ = profile_status::read;
};

}  // namespace platform

}  // namespace kelvane
