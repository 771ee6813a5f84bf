// The name check: the output name each file of a request would get, nothing
// written.
#pragma once

#include "run/run_request.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

struct t_session;

struct t_name_preview {
    t_refusal refusal = t_refusal::none;
    t_pattern_check pattern;  // for name_pattern
    // The folders the checks accepted (empty when refused before them).
    std::string input_folder;
    std::string output_folder;
    // Input name and output name, in request order; an empty output name:
    // not saved. A file of several frames (Frames) has a row for each.
    std::vector<std::pair<std::string, std::string>> rows;
    std::int32_t named_files = 0;  // the files the rows name
};

// The folder checks, then the names.
t_name_preview preview_names(t_session& session, const t_run_request& request);

}  // namespace kelvane
