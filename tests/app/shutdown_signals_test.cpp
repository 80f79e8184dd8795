// A shutdown signal reaches the message loop as a Qt signal, the process lives on
// to handle it, and the default action comes back when the object goes.
#include "app/shutdown_signals.h"

#include <QCoreApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing::ElementsAre;

TEST(ShutdownSignals, ArriveInTheMessageLoopInTheirOrder)
{
    avi2orv::ShutdownSignals shutdown;
    std::vector<int> received;
    QObject::connect(&shutdown, &avi2orv::ShutdownSignals::received, [&](int number) { received.push_back(number); });

    for (int number : {SIGTERM, SIGHUP, SIGINT}) ::raise(number);
    EXPECT_TRUE(received.empty()) << "handled inside the signal handler";
    QTRY_COMPARE(received.size(), 3u);
    EXPECT_THAT(received, ElementsAre(SIGTERM, SIGHUP, SIGINT));
}

TEST(ShutdownSignals, DefaultActionsComeBackAfterwards)
{
    { avi2orv::ShutdownSignals shutdown; }
    const pid_t child = ::fork();
    if (child == 0) {
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
