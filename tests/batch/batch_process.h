#pragma once

// avi2orv-batch run as a child process, its output caught in files.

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

class BatchProcess {
public:
    // Starts the program with args; stdin is /dev/null, stdout and stderr go to
    // files in outputDir.
    BatchProcess(const std::vector<std::string>& args, const std::string& outputDir);
    ~BatchProcess();
    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    void signal(int number) const;
    Finished wait();

private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

Finished RunBatch(const std::vector<std::string>& args, const std::string& outputDir);

}  // namespace batch_test
