/*
 * Carries a signal from its handler to Qt through a pipe: the handler writes one byte, the
 * notifier wakes the event loop, and readPipe emits received() for each byte. The pipe is
 * file-wide state because a handler gets no object pointer.
 */
#include "app/shutdown_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace avi2orv {

namespace {

int pipeEnds[2] = {-1, -1};

const int kShutdownSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onShutdownSignal(int number)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : kShutdownSignals) ::sigaction(number, &action, nullptr);
}

}  // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking ends keep the handler from waiting on a full pipe and let the loop in readPipe
    // stop once it is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then the signals keep their default actions
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);
    setHandler(onShutdownSignal);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!notifier_) return;
    // The default actions return before the pipe closes, so no later signal writes to a closed
    // descriptor.
    setHandler(SIG_DFL);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void ShutdownSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1) emit received(byte);
}

}  // namespace avi2orv
