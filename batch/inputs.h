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
};

// The jobs in command-line order, or nothing with a message naming the path
// that is neither file nor folder. Folders reached twice (symlinks) and the
// output folder itself are not walked into.
std::optional<std::vector<t_batch_job>> plan_jobs(const std::vector<std::string>& inputs, const std::string& output,
                                                  bool recursive, std::string& error);

}  // namespace kelvane
