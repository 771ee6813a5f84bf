#include "platform/dir_search.h"

#include "platform/lead_byte.h"
#include "platform/processor_share.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

namespace {

unsigned char fold(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; }

// The order NTFS gives: ASCII case folded; names equal but for case fall back
// to plain bytes, so the order is total and the same on every run.
bool name_before(const t_find_data& a, const t_find_data& b)
{
    const std::string& x = a.name;
    const std::string& y = b.name;
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned char fx = fold(static_cast<unsigned char>(x[i]));
        unsigned char fy = fold(static_cast<unsigned char>(y[i]));
        if (fx != fy)
            return fx < fy;
    }
    if (x.size() != y.size())
        return x.size() < y.size();
    return x < y;
}

// Through a lambda rather than a function pointer, so that the sort can
// inline the comparison (a large folder's listing sorts 100,000 names).
void sort_by_name(std::vector<t_find_data>& entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const t_find_data& a, const t_find_data& b) { return name_before(a, b); });
}

// ASCII bytes are whole characters in every encoding we meet; only the others
// need the (locale-dependent) length lookup.
std::size_t step(const std::string& text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : char_length(text, at);
}

bool has_wildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Fills the record from the entry; a dangling symlink shows as an empty file.
bool describe(int folder_fd, const char* name, t_find_data& found)
{
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, 0) != 0) {
        if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        info.st_size = 0;
    }
    found.name = name;
    found.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
    found.modified = info.st_mtim.tv_sec;
    found.is_folder = S_ISDIR(info.st_mode);
    found.read_only = (info.st_mode & S_IWUSR) == 0;
    found.hidden = name[0] == '.';
    return true;
}

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& name)
{
    // Greedy scan that remembers the last "*": on a mismatch the star takes
    // one more character and the rest is tried again. "?" takes one whole
    // character, so multibyte names match like single characters.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += step(name, n);
        } else if (p < pattern.size() &&
                   fold(static_cast<unsigned char>(pattern[p])) == fold(static_cast<unsigned char>(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            star_name += step(name, star_name);
            n = star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<t_find_data> find_files(const std::string& pattern)
{
    std::vector<t_find_data> matches;
    const auto slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (last.empty() || is_dot_entry(last))
        return matches;

    int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return matches;

    // Linux names are case-sensitive: a plain name is one lookup, never a pass
    // over the folder, and what it names is what a later open will reach.
    if (!has_wildcard(last)) {
        t_find_data found;
        if (describe(folder_fd, last.c_str(), found))
            matches.push_back(std::move(found));
        ::close(folder_fd);
        return matches;
    }

    DIR* listing = ::fdopendir(folder_fd);
    if (!listing) {
        ::close(folder_fd);
        return matches;
    }
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name(entry->d_name);
        if (is_dot_entry(name) || !wildcard_match(last, entry->d_name))
            continue;
        t_find_data found;
        if (describe(folder_fd, entry->d_name, found))
            matches.push_back(std::move(found));
    }
    ::closedir(listing);
    sort_by_name(matches);
    return matches;
}

std::vector<std::vector<t_find_data>> find_files_each(const std::string& folder,
                                                      const std::vector<std::string>& patterns)
{
    std::vector<std::vector<t_find_data>> found(patterns.size());
    int folder_fd = ::open((folder + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return found;
    // Read once, when the first pattern with wildcards needs it; each entry
    // is looked up once, however many patterns it matches.
    bool listed = false;
    DIR* listing = nullptr;
    std::vector<std::string> names;
    std::vector<char> wanted;  // by some pattern
    std::vector<std::vector<std::size_t>> taken(patterns.size());  // the names each wildcard pattern matches
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const std::string& pattern = patterns[p];
        if (pattern.find('/') != std::string::npos) {
            found[p] = find_files(folder + "/" + pattern);
            continue;
        }
        if (pattern.empty() || is_dot_entry(pattern))
            continue;
        if (!has_wildcard(pattern)) {
            t_find_data match;
            if (describe(folder_fd, pattern.c_str(), match))
                found[p].push_back(std::move(match));
            continue;
        }
        if (!listed) {
            listed = true;
            listing = ::fdopendir(folder_fd);
            while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
                if (!is_dot_entry(entry->d_name))
                    names.emplace_back(entry->d_name);
            }
            wanted.resize(names.size());
        }
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (wildcard_match(pattern, names[n])) {
                taken[p].push_back(n);
                wanted[n] = 1;
            }
        }
    }
    // The lookups, most of a large folder's listing time, spread over the
    // idle processors; each writes only its own entries.
    std::vector<std::size_t> looked_up;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (wanted[n])
            looked_up.push_back(n);
    }
    std::vector<std::optional<t_find_data>> described(names.size());
    constexpr std::int64_t fewest_a_thread = 1024;
    run_in_bands(static_cast<std::int64_t>(looked_up.size()), fewest_a_thread,
                 [&](std::int64_t first, std::int64_t end) {
                     for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(end); ++i) {
                         t_find_data match;
                         const std::size_t n = looked_up[i];
                         if (describe(folder_fd, names[n].c_str(), match))
                             described[n] = std::move(match);
                     }
                 });
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (taken[p].empty())
            continue;
        for (std::size_t n : taken[p]) {
            if (described[n])
                found[p].push_back(*described[n]);
        }
        sort_by_name(found[p]);
    }
    if (listing)
        ::closedir(listing);
    else
        ::close(folder_fd);
    return found;
}

}  // namespace platform

}  // namespace kelvane
