/*
 * Turns the paths of a command line, or the names of a list file, into jobs of one input folder
 * and one output folder each. plan_jobs looks each path up and with recursion lets walk add a job
 * for every folder below it, while listed_jobs works on the text of the names alone. Both mirror
 * the subfolders through the relative path, which linked_output_folder later follows to look for
 * links.
 */
#include "batch/inputs.h"

#include "batch/messages.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"

#include <map>
#include <set>

namespace kelvane {

namespace {

// Stops at one character, so that "/" stays the root and does not become empty.
std::string without_trailing_slashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Shared by all levels of one walk, and by all inputs of one plan_jobs call, so a folder found
// under one input is not walked again under the next.
struct t_walk {
    std::vector<t_batch_job>& jobs;
    std::set<std::string> seen;  // real paths of the folders walked
    std::string output_real;
};

void walk(t_walk& state, const std::string& folder, const std::string& output, const std::string& relative)
{
    // The folder's own job goes in before those of its subfolders. It gets no file names, which
    // means the whole listing.
    state.jobs.push_back({folder, {}, output, relative});
    for (const auto& entry : platform::find_files(folder + "/*")) {
        if (!entry.is_folder)
            continue;
        std::string inner = folder + "/" + entry.name;
        std::string real = platform::real_path(inner);
        // The real path is what is compared, since a link back to a parent has a new name at each
        // level and would be followed without end.
        if (real.empty() || real == state.output_real || !state.seen.insert(real).second)
            continue;
        // relative keeps its closing slash: from "a/" the folder b gives "a/b/".
        walk(state, inner, output + "/" + entry.name, relative + entry.name + "/");
    }
}

}  // namespace

std::optional<std::string> linked_output_folder(const t_batch_job& job, const std::string& output)
{
    std::string path = without_trailing_slashes(output);
    // With relative "a/b/" and output "out" this tests out/a, then out/a/b. The output folder
    // itself is not tested, so an empty relative gives nothing.
    for (std::size_t start = 0; start < job.relative.size();) {
        const std::size_t slash = job.relative.find('/', start);
        const std::size_t end = slash == std::string::npos ? job.relative.size() : slash;
        path += '/';
        path.append(job.relative, start, end - start);
        start = end + 1;
        switch (platform::entry_kind_of(path)) {
        case platform::entry_kind::failed: return std::nullopt;  // made as a folder when the job starts
        case platform::entry_kind::link: return path;
        case platform::entry_kind::folder:
        case platform::entry_kind::regular_file:
        case platform::entry_kind::other: break;
        }
    }
    return std::nullopt;
}

std::vector<t_batch_job> listed_jobs(const std::vector<std::string>& paths, const std::string& input,
                                     const std::string& output)
{
    std::vector<t_batch_job> jobs;
    std::map<std::string, std::size_t> folders;  // relative: its job
    const std::string input_folder = without_trailing_slashes(input);
    const std::string output_folder = without_trailing_slashes(output);
    // An empty list still makes one job. Its listed flag keeps it apart from a job whose empty
    // file list stands for the whole folder.
    if (paths.empty())
        jobs.push_back({input_folder, {}, output_folder, "", true});
    for (const auto& path : paths) {
        const std::size_t slash = path.rfind('/');
        const std::string relative = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        // emplace leaves a known folder alone and gives back its job's index, so names of one
        // folder share a job even when others come between them. An index stays good when the
        // vector grows.
        auto [at, added] = folders.emplace(relative, jobs.size());
        if (added) {
            // For "a/b/x.jpg" relative is "a/b/", below is "/a/b" and the file name is "x.jpg".
            const std::string below = relative.empty() ? "" : '/' + relative.substr(0, relative.size() - 1);
            jobs.push_back({input_folder + below, {}, output_folder + below, relative, true});
        }
        jobs[at->second].files.push_back(path.substr(relative.size()));
    }
    return jobs;
}

std::optional<std::vector<t_batch_job>> plan_jobs(const std::vector<std::string>& inputs, const std::string& output,
                                                  bool recursive, std::string& error)
{
    std::vector<t_batch_job> jobs;
    t_walk state{jobs, {}, platform::real_path(output)};
    for (const auto& given : inputs) {
        const std::string input = without_trailing_slashes(given);
        switch (platform::stat_path(input)) {
        case platform::path_type::folder:
            if (recursive) {
                // Marks the starting folder too, or a link inside it could lead back and have it
                // walked again.
                state.seen.insert(platform::real_path(input));
                walk(state, input, output, "");
            } else {
                jobs.push_back({input, {}, output, ""});
            }
            break;
        case platform::path_type::file: {
            std::size_t slash = input.rfind('/');
            // "x.jpg" lies in ".", "/x.jpg" in "/" and "in/x.jpg" in "in".
            std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : input.substr(0, slash);
            std::string name = input.substr(slash == std::string::npos ? 0 : slash + 1);
            // Files of one folder given one after another make one run.
            if (!jobs.empty() && !jobs.back().files.empty() && jobs.back().input_folder == folder)
                jobs.back().files.push_back(name);
            else
                jobs.push_back({folder, {name}, output, ""});
            break;
        }
        case platform::path_type::none:
            // Names the path as it was typed, slashes included. One bad path drops the jobs
            // already planned.
            error = fill(translate("{1}: no such file or folder"), {given});
            return std::nullopt;
        }
    }
    return jobs;
}

}  // namespace kelvane
