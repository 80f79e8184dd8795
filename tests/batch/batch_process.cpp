/*
 * Launches the converter with posix_spawnp, its output going to files, and watches it from outside
 * through /proc and waitid. The constructor prepares arguments, redirections, environment and
 * signal state, then starts the child. The polling calls share until(), which leaves an ended
 * child unreaped so that wait() can still collect it. wait() ends the object's use: it reaps the
 * child, reads the files and clears pid_, which tells the destructor that nothing is left to kill.
 */
#include "tests/batch/batch_process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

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

// A signal mask of /proc/PID/status ("SigBlk": blocked in the main thread,
// "ShdPnd": pending for the process); 0 once it is gone.
unsigned long long signalMask(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // stoull skips the tab after the colon and reads hexadecimal: "SigBlk:", a tab and
    // 0000000000004000 gives 0x4000, bit 14, which is signal 15 (SIGTERM).
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return 0;
}

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&attr_);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setsigmask(&attr_, &none);
        // Both sets take effect only through these flags; without them the child would inherit the
        // test process's mask and ignored signals.
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

}  // namespace

std::vector<std::string> Finished::errLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

BatchProcess::BatchProcess(const std::vector<std::string>& args, const std::string& outputDir, const Launch& launch)
    : outPath_(outputDir + "/stdout.txt"), errPath_(outputDir + "/stderr.txt")
{
    // The launcher's words come first, so pointers[0] is what PATH is searched for: with through =
    // {"nohup"} the converter's path becomes nohup's first argument.
    std::vector<std::string> argv = launch.through;
    argv.push_back(AVI2ORV_BATCH_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    // Close-on-exec drops both ends in the child, but the copy made by dup2 as descriptor 2
    // survives. Once the parent closes its ends too, no reader remains.
    int closedPipe[2] = {-1, -1};
    if (launch.stderrClosed && ::pipe2(closedPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, launch.stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (launch.stderrClosed)
        posix_spawn_file_actions_adddup2(&actions, closedPipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The decoding core keeps frame indexes in the cache folder: this run's own.
    std::vector<std::string> environment = {"XDG_CACHE_HOME=" + outputDir + "/cache"};
    // An inherited XDG_CACHE_HOME is left out, so the variable occurs once.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0) environment.push_back(*e);
    std::vector<char*> variables;
    for (std::string& e : environment) variables.push_back(e.data());
    variables.push_back(nullptr);
    const SpawnAttributes attributes;
    const int error = posix_spawnp(&pid_, pointers[0], &actions, attributes.get(), pointers.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    if (launch.stderrClosed) {
        ::close(closedPipe[0]);
        ::close(closedPipe[1]);
    }
    // posix_spawnp returns its error instead of setting errno; the throw waits until the actions
    // and the pipe are released.
    if (error != 0)
        throw std::runtime_error(std::string("cannot start ") + pointers[0]);
}

BatchProcess::~BatchProcess()
{
    // After wait() pid_ is -1, and kill(-1) would reach every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void BatchProcess::signal(int number) const { ::kill(pid_, number); }

bool BatchProcess::until(const std::function<bool()>& condition) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        siginfo_t ended{};
        // WNOWAIT keeps the exit status for wait(). While the child runs, WNOHANG returns 0 and
        // si_pid stays 0.
        if (::waitid(P_PID, id_t(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == pid_) return false;
    }
    return false;
}

bool BatchProcess::holds(int number) const
{
    return until([&] { return signalMask(pid_, "SigBlk") & (1ull << (number - 1)); });
}

bool BatchProcess::runs(const std::string& path) const
{
    const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
    std::error_code error;
    // With an error code, equivalent() returns false instead of throwing while the link cannot be
    // resolved.
    return until([&] { return std::filesystem::equivalent(exe, path, error); });
}

bool BatchProcess::took(int number) const
{
    // Call after signal(): a signal never sent is not pending either.
    return until([&] { return !(signalMask(pid_, "ShdPnd") & (1ull << (number - 1))); });
}

Finished BatchProcess::wait()
{
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    Finished done;
    // An exit with 1 gives 1, an end by SIGTERM gives -15.
    done.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    done.out = slurp(outPath_);
    // With stderrClosed no stderr.txt is created, and slurp() turns a missing file into an empty
    // string.
    done.err = slurp(errPath_);
    return done;
}

Finished RunBatch(const std::vector<std::string>& args, const std::string& outputDir, const Launch& launch)
{
    return BatchProcess(args, outputDir, launch).wait();
}

}  // namespace batch_test
