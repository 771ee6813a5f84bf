// The terminal and Ctrl-C, for the batch front end.
#pragma once

namespace kelvane {

namespace platform {

bool stderr_is_terminal();
// From now on Ctrl-C (SIGINT) and SIGTERM only raise a flag.
void catch_interrupt();
bool interrupt_requested();

}  // namespace platform

}  // namespace kelvane
