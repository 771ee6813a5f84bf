#include "platform/terminal.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace kelvane {

namespace platform {

namespace {

volatile std::sig_atomic_t interrupted = 0;

// 1 after the first signal, 2 from the second on.
void on_interrupt(int) { interrupted = interrupted == 0 ? 1 : 2; }

}  // namespace

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void catch_interrupt()
{
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // Restarted calls: a worker reading a file when the signal comes must
    // not see its read fail.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
}

bool interrupt_requested() { return interrupted != 0; }

bool interrupt_repeated() { return interrupted == 2; }

}  // namespace platform

}  // namespace kelvane
