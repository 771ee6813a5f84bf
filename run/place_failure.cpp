/*
 * Turns the outcome of giving a file its name into the program's failure record; a placed file
 * gives an empty record.
 */
#include "run/place_failure.h"

namespace kelvane {

t_failure place_failure(platform::place_status status, int error_number, const std::string& name)
{
    switch (status) {
    case platform::place_status::placed: return {};
    case platform::place_status::name_taken: return make_failure(failure_reason::output_exists, name);
    case platform::place_status::symlink: return make_failure(failure_reason::output_is_link, name);
    case platform::place_status::not_regular: return make_failure(failure_reason::output_not_regular, name);
    case platform::place_status::write_protected: return make_failure(failure_reason::output_read_only, name);
    case platform::place_status::bad_name: return make_failure(failure_reason::name_refused, name);
    case platform::place_status::failed: break;
    }
    // Only the failed status gets here. It alone uses error_number, and the name is left out of
    // the record.
    return write_failure(error_number);
}

}  // namespace kelvane
