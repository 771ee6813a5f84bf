// The folders one command line converts: each input folder (with -r every
// folder inside it, mirrored under the output folder) and the folders of the
// input files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

struct t_batch_job {
    std::string input_folder;
    std::vector<std::string> files;  // names in input_folder; empty: the folder's listing
    std::string output_folder;
    std::string relative;  // the input folder below its INPUT, "" or ending in "/"
    bool listed = false;  // files are the --files-from rows, as given, not looked up
};

// The jobs in command-line order, or nothing with a message naming the path
// that is neither file nor folder. Folders reached twice (symlinks) and the
// output folder itself are not walked into.
// The first folder of the job's output below the OUTPUT folder given
// (out/a, then out/a/b) that is a symbolic link, or nothing: a subtree
// whose output goes through one is never written.
std::optional<std::string> linked_output_folder(const t_batch_job& job, const std::string& output);

// The jobs of a --files-from list (paths below the input folder): one for
// each folder the names are in, in the order the list first names it,
// mirrored under the output folder; a list of plain names is one job.
std::vector<t_batch_job> listed_jobs(const std::vector<std::string>& paths, const std::string& input,
                                     const std::string& output);

std::optional<std::vector<t_batch_job>> plan_jobs(const std::vector<std::string>& inputs, const std::string& output,
                                                  bool recursive, std::string& error);

}  // namespace kelvane
