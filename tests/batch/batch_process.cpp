/*
 * Starts the program in a child process, with its output and error going to two files, and hands
 * both back with the exit status or signal. The constructor forks and returns at once; send() may
 * follow while the child runs, and wait() reaps it and reads the files. A pid_ above 0 marks a
 * child not yet reaped, which the destructor kills.
 */
#include "tests/batch/batch_process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvane {

namespace {

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

BatchProcess::BatchProcess(const std::vector<std::string>& arguments, const std::string& scratch_prefix)
    : prefix_(scratch_prefix)
{
    const std::string program = std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch";
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    // execv needs a null pointer at the end; the other pointers refer into texts, which must
    // therefore not change after this.
    argv.push_back(nullptr);
    const std::string out = prefix_ + ".out";
    const std::string err = prefix_ + ".err";
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves with _exit, so that it runs none of the test program's exit handlers;
        // 127 stands for a failed start.
        if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0)
            ::_exit(127);
        ::setenv("LANGUAGE", "", 1);
        ::setenv("LC_ALL", "C", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

BatchProcess::~BatchProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void BatchProcess::send(int signal_number) const
{
    if (pid_ > 0)
        ::kill(pid_, signal_number);
}

t_batch_result BatchProcess::wait()
{
    t_batch_result result;
    int raw = 0;
    if (pid_ > 0 && ::waitpid(pid_, &raw, 0) == pid_) {
        if (WIFEXITED(raw))
            result.status = WEXITSTATUS(raw);
        else if (WIFSIGNALED(raw))
            result.signal = WTERMSIG(raw);
    }
    // From here send() and the destructor do nothing, so a pid the system may have given to
    // another process is not signalled.
    pid_ = -1;
    result.out = text_of(prefix_ + ".out");
    result.err = text_of(prefix_ + ".err");
    return result;
}

}  // namespace kelvane
