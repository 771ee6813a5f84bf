// The terminal and Ctrl-C, for the batch front end.
#pragma once

namespace kelvane {

namespace platform {

bool stderr_is_terminal();
// From now on Ctrl-C (SIGINT), SIGTERM and SIGHUP (none heard so far) only raise a flag: the
// run stops after the current file as it does for the window's Esc. A
// second one ends the files in flight too.
void catch_interrupt();
bool interrupt_requested();
// Whether a second signal came.
bool interrupt_repeated();

}  // namespace platform

}  // namespace kelvane
