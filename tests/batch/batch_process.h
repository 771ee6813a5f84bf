// kelvane-batch as a process of its own, in the C locale, for tests that
// run several at once or signal one: started with its arguments, its
// standard output and error caught in files, sent a signal, waited for.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kelvane {

struct t_batch_result {
    int status = -1;  // exit status; -1 when a signal ended it
    int signal = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

class BatchProcess {
public:
    // Starts kelvane-batch; scratch_prefix + ".out" and ".err" catch its output.
    BatchProcess(const std::vector<std::string>& arguments, const std::string& scratch_prefix);
    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;
    ~BatchProcess();

    pid_t pid() const { return pid_; }
    void send(int signal_number) const;
    t_batch_result wait();

private:
    pid_t pid_ = -1;
    std::string prefix_;
};

}  // namespace kelvane
