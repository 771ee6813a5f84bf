// Why an output or the settings file was not put in place, for people.
#pragma once

#include "platform/output_file.h"

#include <string>

namespace kelvane {

enum class place_text_language { english, japanese };

std::string place_problem_text(const platform::t_place_result& result, place_text_language language);

}  // namespace kelvane
