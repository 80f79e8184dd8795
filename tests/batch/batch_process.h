#pragma once

// avi2orv-batch run as a child process, its output caught in files.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace batch_test {

struct Finished {
    int exitCode = -1;  // minus the signal's number when a signal ended it
    std::string out;
    std::string err;
    std::vector<std::string> errLines() const;
};

// How the program is started. Whatever the test process does with its own
// signals, the program starts with each at its default, unblocked, as a shell
// starts a command, unless a program run before it (`through`, as nohup or env)
// changes that.
struct Launch {
    std::vector<std::string> through;  // a command that runs the program, looked up in PATH
    bool stderrClosed = false;         // stderr a pipe whose reading end is closed
    std::string stdinFile = "/dev/null";
};

class BatchProcess {
public:
    // Starts the program with args; stdin is launch.stdinFile, stdout and
    // stderr go to files in outputDir.
    BatchProcess(const std::vector<std::string>& args, const std::string& outputDir, const Launch& launch = {});
    ~BatchProcess();
    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    void signal(int number) const;
    // Waits until the program holds back `number`, as it does before any code
    // of the converter runs; false when it ends or takes more than 10 s.
    bool holds(int number) const;
    // Waits until the process runs the program at path (the launcher has
    // started the converter in its place), as holds() does.
    bool runs(const std::string& path) const;
    // Waits until a signal sent is no longer pending: the program has taken
    // it. False when it ends first or takes more than 10 s.
    bool took(int number) const;
    Finished wait();

private:
    bool until(const std::function<bool()>& condition) const;

    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

Finished RunBatch(const std::vector<std::string>& args, const std::string& outputDir, const Launch& launch = {});

}  // namespace batch_test
