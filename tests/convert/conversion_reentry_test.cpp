// What the user does while a run pumps messages: Stop, Convert again, and
// errors that end the run. Changes of the controls during a run are in
// conversion_plan_test.cpp.
#include "tests/convert/window_run.h"

#include "platform/imageview/image_view.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"

#include <QCheckBox>
#include <QTest>

namespace conversion_test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

const std::vector<QString> kOk{"Convert", "", "OK"};
const std::vector<QString> kCanceled{"Convert", "", "Canceled"};

struct StopCase {
    const char* label;
    int32_t in, out;
    bool inverse;
    int32_t stopAt;
    std::vector<int32_t> written;  // positions, numbered from 0
    QString outcome;
};

// An AVI of 8 frames.
const StopCase kStops[] = {
    {"during_the_run", 1, 8, false, 3, {1, 2, 3}, "Canceled"},
    {"at_the_last_frame", 5, 5, false, 5, {5}, "OK"},
    {"at_the_last_frame_of_an_inverse_run", 1, 4, true, 8, {5, 6, 7, 8}, "OK"},
    // The marked positions after it are not the run's: it has written them all.
    {"at_the_last_written_frame_of_an_inverse_run", 6, 8, true, 5, {1, 2, 3, 4, 5}, "OK"},
};

class StopPress : public WindowRun, public testing::WithParamInterface<StopCase> {};

TEST_P(StopPress, EndsTheRunAtTheLoopsNextTest)
{
    const StopCase& c = GetParam();
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 8};
    open("clip.avi", clip);
    mark(c.in, c.out);
    form().InverseSel->setChecked(c.inverse);
    PumpWatch pump(form());
    std::vector<QString> afterStop;
    pump.at(c.stopAt, [&] {
        press();
        afterStop = state();
    });
    press();
    EXPECT_EQ(afterStop, kCanceled);
    EXPECT_THAT(pump.positions(), ElementsAreArray(c.written));
    expectFiles(clip, NumberedFiles("clip", 5, 0, c.written));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", c.outcome}));
}

INSTANTIATE_TEST_SUITE_P(Table, StopPress, testing::ValuesIn(kStops), ByLabel());

TEST_F(WindowRun, ASecondRunShowsTheFirstRunsCancelUntilItEnds)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 4};
    open("clip.avi", clip);
    {
        PumpWatch pump(form());
        pump.at(1, [&] { press(); });
        press();
    }
    PumpWatch pump(form());
    std::vector<QString> during;
    pump.at(4, [&] { during = state(); });
    press();
    EXPECT_EQ(during, (std::vector<QString>{"Stop", "Extracting Frame #4 as clip00003.jpg", "Canceled"}));
    EXPECT_EQ(state(), kOk);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 4)));
}

TEST_F(WindowRun, ConvertAfterAStopInTheSamePumpRunsNestedAndTheOuterRunEnds)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 4};
    open("clip.avi", clip);
    PumpWatch pump(form());
    pump.at(1, [&] { press(); });  // Stop
    pump.at(1, [&] { press(); });  // Convert, before the outer loop has seen the Stop
    press();
    // The pass that held both presses, then the nested run's four; the outer
    // run writes nothing more, so the Stop holds for it.
    EXPECT_THAT(pump.positions(), ElementsAre(1, 1, 2, 3, 4));
    EXPECT_THAT(pump.captions(), ElementsAre("Stop", "Stop", "Stop", "Stop", "Stop"));
    EXPECT_EQ(state(), kOk);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 4)));
}

TEST_F(WindowRun, AStopIsNeverRefusedForTheFramesFolder)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 4};
    open("clip.avi", clip);
    PumpWatch pump(form());
    pump.at(2, [&] {
        form().NMBDir->setText(QString::fromStdString((root_ / "gone").string()));
        press();
    });
    press();
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_EQ(state(), kCanceled);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 2)));
}

class FailingRun;

struct Failure {
    const char* label;
    std::function<void(FailingRun&)> cause, mend;
    QString report;  // after "Program has caused a exception" and a line break; %1 the frames folder
};

class FailingRun : public WindowRun, public testing::WithParamInterface<Failure> {
public:
    // Once the file of the frame before is there.
    void removeFramesFolder()
    {
        ASSERT_TRUE(appears(out_ / "clip00000.jpg"));
        fs::remove_all(out_);
    }
    void restoreFramesFolder() { fs::create_directory(out_); }
    QString out() const { return outText_; }
};

const Failure kFailures[] = {
    {"frames_folder_removed", [](auto& w) { w.removeFramesFolder(); },
     [](auto& w) { w.restoreFramesFolder(); }, "Cannot create file %1clip00001.jpg (No such file or directory)"},
};

TEST_P(FailingRun, EndsTheRunAsFailedAndTheNextPressStartsOne)
{
    const Failure& f = GetParam();
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 3};
    open("clip.avi", clip);
    {
        PumpWatch pump(form());
        pump.at(1, [&] { f.cause(*this); });
        press();
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Program has caused a exception\n" + QString(f.report).replace("%1", out()));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "Extracting Frame #1 as clip00000.jpg", "Failed"}));
    EXPECT_FALSE(form().CancelRequested);

    f.mend(*this);
    press();
    EXPECT_EQ(state(), kOk);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 3)));
    EXPECT_EQ(messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, FailingRun, testing::ValuesIn(kFailures), ByLabel());

// Files are written a few frames behind the window. One that cannot be written
// ends the run at its own frame, whichever frame the window had reached: the
// files before it stay, none after it appears, and the window stands at its
// frame as it did when the file was due.
TEST_F(WindowRun, AFileThatCannotBeWrittenEndsTheRunAtItsFrame)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 12};
    open("clip.avi", clip);
    {
        PumpWatch pump(form());
        pump.at(1, [&] { fs::create_directory(out_ / "clip00003.jpg"); });
        press();
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text,
              "Program has caused a exception\nCannot create file " + outText_ + "clip00003.jpg (Is a directory)");
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "Extracting Frame #3 as clip00002.jpg", "Failed"}));
    EXPECT_EQ(form().FrameCounter, 4);
    EXPECT_EQ(form().OutputFileName, outText_ + "clip00003.jpg");
    EXPECT_EQ(form().tb->Position(), 4);
    const QImage shown = form().Preview->picture();
    form().tbChange(nullptr);
    EXPECT_EQ(shown, form().Preview->picture());
    EXPECT_EQ(written(), (std::vector<std::string>{"clip00000.jpg", "clip00001.jpg", "clip00002.jpg", "clip00003.jpg"}));
    fs::remove(out_ / "clip00003.jpg");  // the folder in the way
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 3)));
}

}  // namespace
}  // namespace conversion_test
