// The terminal and Ctrl-C, for the batch front end.
#pragma once

namespace kelvane {

namespace platform {

bool stderr_is_terminal();
// From now on Ctrl-C (SIGINT), SIGTERM and SIGHUP only raise a flag: the
// run stops after the current file as it does for the window's Esc.
void catch_interrupt();
bool interrupt_requested();

}  // namespace platform

}  // namespace kelvane
