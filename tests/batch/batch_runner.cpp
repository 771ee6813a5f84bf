/*
 * Builds one shell command line from a locale environment, the program and its arguments, runs it
 * to its end, and reads back the files that caught its output.
 */
#include "tests/batch/batch_runner.h"

#include <cstdlib>
#include <sys/wait.h>

namespace kelvane {

// Single quotes allow no escape inside, so each quote closes the string, adds an escaped one and
// reopens it: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

BatchResult run_batch_program(const TempDir& dir, const std::string& arguments, batch_language language,
                              const std::string& environment_extra)
{
    // LC_ALL wins over LANG and LC_MESSAGES; LANGUAGE would win over LC_ALL.
    std::string environment = language == batch_language::japanese
                                  ? "LOCPATH=" + shell_quoted(KELVANE_TEST_LOCALES) + " LANGUAGE= LC_ALL=ja_JP.UTF-8 "
                                  : std::string("LANGUAGE= LC_ALL=C ");
    // The arguments go in unquoted, so callers quote each word themselves; a later run in the same
    // dir overwrites both files.
    std::string command = environment + environment_extra + " " + std::string(KELVANE_BINARY_DIR) +
                          "/batch/kelvane-batch " + arguments + " >" + shell_quoted(dir.file("stdout")) + " 2>" +
                          shell_quoted(dir.file("stderr"));
    int raw = std::system(command.c_str());
    // The status is the shell's; -1 when it did not exit normally.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(dir.file("stdout")), read_all(dir.file("stderr"))};
}

}  // namespace kelvane
