/*
 * Runs handlers that throw through TAppEvents::run and checks what arrives at OnException: the
 * sender given to run and the text of the error. An error that leaves a handler ends in the run
 * call that started it, so the next call, or the rest of an outer handler, still executes. An
 * error thrown by the report itself does not leave run either.
 */
#include "app/app_events.h"

#include "platform/errors/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder {
    Recorder()
    {
        // Captures this, so a Recorder must stay at its address while events can still fire.
        events.OnException = [this](QObject* sender, const std::exception& e) {
            senders.push_back(sender);
            messages.emplace_back(e.what());
        };
    }
    TAppEvents events;
    std::vector<QObject*> senders;
    std::vector<std::string> messages;
};

TEST(AppEvents, HandsEveryErrorThatLeavesAHandlerToTheReportAndGoesOn)
{
    Recorder r;
    QObject sender;
    bool rest = false;
    r.events.run(&sender, [] { throw avi2orv::PropertyError("TTrackBar"); });
    // An int is no std::exception and carries no text, so the report gets a fixed wording in its
    // place.
    r.events.run(&sender, [] { throw 42; });
    r.events.run(&sender, [] { throw std::bad_alloc(); });
    r.events.run(nullptr, [&] { rest = true; });
    EXPECT_EQ(r.messages,
              (std::vector<std::string>{"TTrackBar property out of range", "Unknown exception", "Out of memory"}));
    EXPECT_EQ(r.senders.at(0), &sender);
    EXPECT_TRUE(rest);
}

TEST(AppEvents, ANestedHandlerReportsItsOwnErrorAndTheOuterOneGoesOn)
{
    Recorder r;
    bool outerFinished = false;
    r.events.run(nullptr, [&] {
        r.events.run(nullptr, [] { throw avi2orv::OsError("inner"); });
        outerFinished = true;
    });
    EXPECT_EQ(r.messages, std::vector<std::string>{"inner"});
    EXPECT_TRUE(outerFinished);
}

TEST(AppEvents, AFailingReportStopsThere)
{
    TAppEvents events;
    events.OnException = [](QObject*, const std::exception&) { throw std::runtime_error("box failed"); };
    EXPECT_NO_THROW(events.run(nullptr, [] { throw avi2orv::Error("x"); }));
}

}  // namespace
