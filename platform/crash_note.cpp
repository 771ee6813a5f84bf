#include "platform/crash_note.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kelvane {

namespace platform {

namespace {

constexpr std::array fatal_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The note's text, copied where the handler can read it without allocating;
// one per thread, as a fault is handled on the thread that made it.
thread_local char note_text[4096];
thread_local volatile std::sig_atomic_t note_held = 0;
struct sigaction earlier_actions[fatal_signals.size()];

void write_note(int signal_number, siginfo_t* info, void*)
{
    std::size_t index = 0;
    while (index < fatal_signals.size() && fatal_signals[index] != signal_number)
        ++index;
    if (note_held) {
        note_held = 0;
        ssize_t ignored = ::write(STDERR_FILENO, note_text, std::strlen(note_text));
        (void)ignored;
    }
    if (index < fatal_signals.size())
        ::sigaction(signal_number, &earlier_actions[index], nullptr);
    // A fault repeats on return and reaches the earlier handler with its
    // own context; a signal that was sent or raised is raised again.
    if (info == nullptr || info->si_code <= 0 || signal_number == SIGABRT)
        ::raise(signal_number);
}

void install_once()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = write_note;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        for (std::size_t i = 0; i < fatal_signals.size(); ++i)
            ::sigaction(fatal_signals[i], &action, &earlier_actions[i]);
        return true;
    }();
    (void)installed;
}

}  // namespace

CrashNote::CrashNote(const std::string& text)
{
    install_once();
    const std::size_t length = std::min(text.size(), sizeof note_text - 2);
    std::memcpy(note_text, text.data(), length);
    note_text[length] = '\n';
    note_text[length + 1] = '\0';
    note_held = 1;
}

CrashNote::~CrashNote() { note_held = 0; }

}  // namespace platform

}  // namespace kelvane
