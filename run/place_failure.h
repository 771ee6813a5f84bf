// Why an output or the settings file did not take its name, as a reason of
// the one list.
#pragma once

#include "platform/output_file.h"
#include "records/failure.h"

#include <string>

namespace kelvane {

// None when placed; name is the detail of the reasons that take one.
t_failure place_failure(platform::place_status status, int error_number, const std::string& name);

}  // namespace kelvane
