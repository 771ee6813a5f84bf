// Runs the built kelvane-batch as a user does, in a chosen language, and
// collects its exit status, standard output and standard error.
#pragma once

#include "tests/support/temp_dir.h"

#include <string>

namespace kelvane {

struct BatchResult {
    int status;
    std::string out;
    std::string err;
};

enum class batch_language { english, japanese };

std::string shell_quoted(const std::string& text);

// The arguments are a shell text; the output goes through files in dir.
// environment: further variable assignments put before the program.
BatchResult run_batch_program(const TempDir& dir, const std::string& arguments,
                              batch_language language = batch_language::english, const std::string& environment = "");

}  // namespace kelvane
