// What a run did: its counts, whether it was stopped, and one record per
// file it took up, in list order.
#pragma once

#include "records/failure.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

enum class file_outcome { converted, skipped, failed };

struct t_file_record {
    std::string input;  // the list row's name
    std::string output;  // the output file's name, empty when none was decided
    t_failure failure;
    std::int64_t milliseconds = 0;
    // Of a file converted frame by frame (Frames): its frame, from 1; 0 for
    // a whole file.
    std::uint32_t frame = 0;

    file_outcome outcome() const
    {
        if (!failure.failed())
            return file_outcome::converted;
        return is_skip(failure.reason) ? file_outcome::skipped : file_outcome::failed;
    }
};

struct t_run_result {
    std::int32_t input_files = 0;  // the ticked rows
    std::int32_t done_files = 0;  // taken up, converted or not
    // Converted: one per file, or one per frame of a file converted frame
    // by frame (Frames), so that it can exceed input_files.
    std::int32_t output_files = 0;
    bool stopped = false;
    std::vector<t_file_record> files;
};

// Every ticked file taken up and each of its records converted.
inline bool every_file_converted(const t_run_result& result)
{
    return result.done_files == result.input_files &&
           std::all_of(result.files.begin(), result.files.end(),
                       [](const t_file_record& file) { return file.outcome() == file_outcome::converted; });
}

}  // namespace kelvane
