// A run as its caller asks for it, and what the run answers. The caller
// (the window, kelvane-batch, another program) builds the request from what
// it shows; the settings are the session's.
#pragma once

#include "run/name_pattern.h"
#include "run/run_result.h"

#include <string>
#include <vector>

namespace kelvane {

struct t_run_request {
    std::string input_folder;  // as the user gave it; the run checks it
    std::string output_folder;
    // The files to convert, by name in the input folder, in this order.
    std::vector<std::string> files;
    // A name check may name into an output folder still to be made, which
    // then has no names taken yet (kelvane-batch --dry-run -p).
    bool output_folder_to_be_made = false;
};

// Why a run, drop or name check converted nothing at all.
enum class t_refusal {
    none,
    input_folder_unset,
    input_folder_missing,  // not a folder
    output_folder_unset,
    output_folder_missing,
    no_files,
    name_pattern,  // the answer's pattern says why
    no_memory,
};

struct t_run_answer {
    t_refusal refusal = t_refusal::none;
    t_pattern_check pattern;  // for name_pattern
    // The folders the checks accepted (empty when refused before them).
    std::string input_folder;
    std::string output_folder;
    t_run_result result;  // one record per file taken up, in request order
};

}  // namespace kelvane
