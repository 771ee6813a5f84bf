#include "tests/support/test_session.h"

#include "run/settings_file.h"

namespace kelvane {

// The defaults of a first start, as read from a missing settings file.
TestSession::TestSession() { load_settings("/nonexistent/kelvane.ini", settings, window); }

}  // namespace kelvane
