// A stop asked for while files are converted (Esc in the window, a signal
// to kelvane-batch) lets the files in flight finish, as before; a second
// signal to kelvane-batch asks them to stop (a huge picture). The thread
// that converts a file watches the run's flag; a reader asks at each
// row or scan whether to go on and, when not, ends the file there: it
// counts as not converted and leaves nothing behind.
#pragma once

#include <atomic>

namespace kelvane {

// Makes the run's flag the calling thread's for its lifetime.
class t_stop_watch {
public:
    explicit t_stop_watch(const std::atomic<bool>& stop);
    ~t_stop_watch();
    t_stop_watch(const t_stop_watch&) = delete;
    t_stop_watch& operator=(const t_stop_watch&) = delete;
};

// Whether the calling thread's run has been asked to stop; false on a
// thread that watches none (the preview, a drop).
bool stop_requested();

}  // namespace kelvane
