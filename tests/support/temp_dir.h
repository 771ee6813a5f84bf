// A private folder under the system's temporary folder, removed with
// everything in it when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes the bytes into path()/name (folders must exist).
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

std::vector<std::uint8_t> read_file_bytes(const std::string& path);
// The whole file as text; empty when it cannot be read.
std::string read_all(const std::string& path);
// The file names of a folder, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

}  // namespace kelvane
