// A line written to the standard error stream when the process dies of a
// fault while the note is held: code of other parties (an image plug-in)
// runs inside the process, and a crash in it must not end a run without a
// word. The process still ends as it would have: after the line, the
// signal goes on to the handler that was there before (the default one, or
// a sanitizer's report).
#pragma once

#include <string>

namespace kelvane {

namespace platform {

class CrashNote {
public:
    // Holds the text until the note goes; one note per thread, not nested.
    explicit CrashNote(const std::string& text);
    CrashNote(const CrashNote&) = delete;
    CrashNote& operator=(const CrashNote&) = delete;
    ~CrashNote();
};

}  // namespace platform

}  // namespace kelvane
