/*
 * Starts the batch program with its output redirected into two files and gathers the result when
 * it ends. The constructor launches the child, wait() reaps it and then reads the files, and the
 * destructor kills and reaps a child that was not waited for. These share pid_, which is positive
 * while there is a child to reap and -1 after wait().
 */
#include "tests/batch/batch_process.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace batch_test {
namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> Finished::errLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

BatchProcess::BatchProcess(const std::vector<std::string>& args, const std::string& outputDir)
    : outPath_(outputDir + "/stdout.txt"), errPath_(outputDir + "/stderr.txt")
{
    std::vector<std::string> argv = {AVI2ORV_BATCH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, so argv must not change between here and the
    // spawn.
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error(std::string("cannot start ") + AVI2ORV_BATCH_PATH);
}

BatchProcess::~BatchProcess()
{
    // Skipped after wait(). Otherwise the waitpid is needed too, or the killed child would remain
    // as a zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Call this before wait(): afterwards pid_ is -1, which kill() takes to mean every process it may
// signal.
void BatchProcess::signal(int number) const { ::kill(pid_, number); }

Finished BatchProcess::wait()
{
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    Finished done;
    // An exit with code 2 gives 2; an end by SIGKILL gives -9.
    done.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    done.out = slurp(outPath_);
    done.err = slurp(errPath_);
    return done;
}

Finished RunBatch(const std::vector<std::string>& args, const std::string& outputDir)
{
    return BatchProcess(args, outputDir).wait();
}

}  // namespace batch_test
