#include "batch/stop_signals.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <pthread.h>
#include <sys/prctl.h>

namespace batch {
namespace {

std::atomic<int> stops{0};
std::atomic<int> firstSignal{0};

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Filled in before main and only read after: the signals this program takes,
// and what SIGPIPE was at the start.
sigset_t taken;
struct sigaction pipeAtStart;

bool leftAsTheyWere(int number)
{
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return number != SIGTERM && now.sa_handler == SIG_IGN;
}

// The executable's pre-initialisation runs before the constructors of every
// library it links (those that FFmpeg brings take tens of milliseconds). A
// signal ignored at the start is let through, so that one the launcher held
// back is dropped as it would have been.
extern "C" void holdStopSignals(int, char**, char**)
{
    // The name ps and killall know the program by, whatever the file's.
    ::prctl(PR_SET_NAME, "avi2orv-batch");

    sigemptyset(&taken);
    sigset_t ignored;
    sigemptyset(&ignored);
    for (int number : kStopSignals) sigaddset(leftAsTheyWere(number) ? &ignored : &taken, number);
    ::sigprocmask(SIG_BLOCK, &taken, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &ignored, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &pipeAtStart);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kHoldStopSignals)(int, char**, char**) = holdStopSignals;

// The third signal does what it does to a program that takes no care of it.
[[noreturn]] void endByDefault(int number)
{
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    std::_Exit(128 + number);
}

void takeOneAtATime()
{
    for (;;) {
        int number = 0;
        if (::sigwait(&taken, &number) != 0) continue;
        int none = 0;
        firstSignal.compare_exchange_strong(none, number);
        if (stops.fetch_add(1) + 1 > 2) endByDefault(number);
    }
}

}  // namespace

void TakeStopSignals()
{
    std::thread(takeOneAtATime).detach();
}

void GiveBackSignals()
{
    ::sigaction(SIGPIPE, &pipeAtStart, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

const std::atomic<int>& StopRequests() { return stops; }

int StopSignal() { return firstSignal.load(); }

}  // namespace batch
