/*
 * Gives each test its own folder and small helpers to fill and inspect it. The constructor creates
 * the folder and the destructor deletes it, so paths from file() and write() are good only while
 * the TempDir lives. The free functions work on any path and read back what a test left on disk.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvane {

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The iterator enters a folder only when it advances, so the rights added to that folder in
    // the loop body are in place by then.
    std::error_code ignored;
    // Read-only files and folders made by tests must not stop the cleanup.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    std::string target = file(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + target);
    return target;
}

std::string TempDir::write(const std::string& name, const std::string& text) const
{
    return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path)
{
    // In blocks: byte-wise stream iterators crawl under the sanitizers.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    char block[1 << 16];
    // The last short block makes read fail but still counts in gcount. A file of 70,000 bytes
    // gives 65,536, then 4,464, then 0, which ends the loop. A file that cannot be opened gives an
    // empty vector.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    return bytes;
}

std::string read_all(const std::string& path)
{
    const auto bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort below. A folder that cannot be read throws
    // here.
    for (auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvane
