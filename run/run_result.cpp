/*
 * Builds one line of text per file that failed or has a warning, in record order; a failure hides
 * its file's warning.
 */
#include "run/run_result.h"

namespace kelvane {

std::string failure_lines(const t_run_result& result, text_language language)
{
    std::string lines;
    for (const auto& file : result.files) {
        if (file.failure.failed())
            lines += file.input + ": " + failure_text(file.failure, language) + "\n";
        else if (file.failure.warning != t_warning::none)
            lines += file.input + ": " + warning_text(file.failure.warning, language) + "\n";
    }
    return lines;
}

}  // namespace kelvane
