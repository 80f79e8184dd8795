// What the user does while a run pumps messages: Stop, Convert again, changes of
// the controls the run reads frame by frame, and errors that end the run.
#include "tests/convert/window_run.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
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
    // The marked positions after it are still tested for the flag.
    {"at_the_last_written_frame_of_an_inverse_run", 6, 8, true, 5, {1, 2, 3, 4, 5}, "Canceled"},
};

class StopPress : public WindowRun, public testing::WithParamInterface<StopCase> {};

TEST_P(StopPress, EndsTheRunAtTheLoopsNextTest)
{
    const StopCase& c = GetParam();
    const fixtures::FixtureSpec clip = RawClip(8);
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
    const fixtures::FixtureSpec clip = RawClip(4);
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

TEST_F(WindowRun, ConvertAfterAStopInTheSamePumpRunsNestedAndTheOuterRunGoesOn)
{
    const fixtures::FixtureSpec clip = RawClip(4);
    open("clip.avi", clip);
    PumpWatch pump(form());
    pump.at(1, [&] { press(); });  // Stop
    pump.at(1, [&] { press(); });  // Convert, before the outer loop has seen the Stop
    press();
    // The pass that held both presses, the nested run's four, then the rest of
    // the outer run's, under the caption the nested run left.
    EXPECT_THAT(pump.positions(), ElementsAre(1, 1, 2, 3, 4, 2, 3, 4));
    EXPECT_THAT(pump.captions(),
                ElementsAre("Stop", "Stop", "Stop", "Stop", "Stop", "Convert", "Convert", "Convert"));
    EXPECT_EQ(state(), kOk);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 4)));
}

class DuringRun;

struct Change {
    const char* label;
    int32_t in, out;
    bool inverse;
    int32_t at;
    std::function<void(DuringRun&)> make;
    std::vector<ExpectedFile> files;
};

// The test's own hands on the window, for the table below.
class DuringRun : public WindowRun, public testing::WithParamInterface<Change> {
public:
    void clickZeroNum() { QTest::mouseClick(form().ZeroNum, Qt::LeftButton); }
    // The user drags the track bar to the start and marks the in point there.
    void markInAtTheStart()
    {
        QTest::keyClick(form().tb, Qt::Key_Home);
        QTest::mouseClick(form().BIn, Qt::LeftButton);
    }
    void markOutHere() { QTest::mouseClick(form().Bout, Qt::LeftButton); }
    void digits(const QString& text) { typeDigits(text); }
};

const Change kChanges[] = {
    {"zero_numbering_cleared", 3, 6, false, 3, [](auto& w) { w.clickZeroNum(); },
     {{"clip00000.jpg", 3}, {"clip00004.jpg", 4}, {"clip00005.jpg", 5}, {"clip00006.jpg", 6}}},
    {"in_point_moved", 3, 6, false, 3, [](auto& w) { w.markInAtTheStart(); },
     {{"clip00000.jpg", 3}, {"clip00003.jpg", 4}, {"clip00004.jpg", 5}, {"clip00005.jpg", 6}}},
    // The loop's bounds were taken at its start.
    {"out_point_moved", 3, 6, false, 4, [](auto& w) { w.markOutHere(); },
     NumberedFiles("clip", 5, 0, Positions(3, 6))},
    {"digits", 3, 6, false, 4, [](auto& w) { w.digits("2"); },
     {{"clip00000.jpg", 3}, {"clip00001.jpg", 4}, {"clip02.jpg", 5}, {"clip03.jpg", 6}}},
    {"marks_moved_in_an_inverse_run", 3, 5, true, 1,
     [](auto& w) { w.markOutHere(); }, NumberedFiles("clip", 5, 0, Positions(1, 8))},
    // An inverse run reads Zero Numbering once, at its start.
    {"zero_numbering_in_an_inverse_run", 3, 5, true, 1,
     [](auto& w) { w.clickZeroNum(); }, NumberedFiles("clip", 5, 0, {1, 2, 6, 7, 8})},
};

TEST_P(DuringRun, TakesEffectFromTheNextFrame)
{
    const Change& c = GetParam();
    const fixtures::FixtureSpec clip = RawClip(8);
    open("clip.avi", clip);
    mark(c.in, c.out);
    form().InverseSel->setChecked(c.inverse);
    PumpWatch pump(form());
    pump.at(c.at, [&] { c.make(*this); });
    press();
    expectFiles(clip, c.files);
    EXPECT_EQ(state(), kOk);
}

INSTANTIATE_TEST_SUITE_P(Table, DuringRun, testing::ValuesIn(kChanges), ByLabel());

TEST_F(WindowRun, AFramesFolderTypedDuringTheRunTakesTheFramesThatFollow)
{
    const fixtures::FixtureSpec clip = RawClip(3);
    open("clip.avi", clip);
    const fs::path other = root_ / "other";
    fs::create_directory(other);
    PumpWatch pump(form());
    pump.at(1, [&] {
        QLineEdit* field = form().NMBDir->lineEdit();
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(other.string()) + "/");
    });
    press();
    EXPECT_THAT(written(), ElementsAre("clip00000.jpg"));
    EXPECT_THAT(FileNames(other), ElementsAre("clip00001.jpg", "clip00002.jpg"));
    EXPECT_TRUE(ReadBytes(other / "clip00002.jpg") == ExpectedJpeg(clip, 3, 70));
}

TEST_F(WindowRun, AnApplyDuringTheRunSetsTheQualityOfTheFramesThatFollow)
{
    const fixtures::FixtureSpec clip = RawClip(3);
    open("clip.avi", clip);
    PumpWatch pump(form());
    // The slider alone changes the dialog's sample, not the run's quality.
    pump.at(1, [&] { QTest::keyClick(settings().tbar, Qt::Key_Home); });
    pump.at(2, [&] { QTest::mouseClick(settings().OKBtn, Qt::LeftButton); });
    press();
    EXPECT_TRUE(ReadBytes(out_ / "clip00001.jpg") == ExpectedJpeg(clip, 2, 70));
    EXPECT_TRUE(ReadBytes(out_ / "clip00002.jpg") == ExpectedJpeg(clip, 3, 1));
}

class FailingRun;

struct Failure {
    const char* label;
    std::function<void(FailingRun&)> cause, mend;
    QString report;  // after "Program has caused a exception" and a line break; %1 the frames folder
};

class FailingRun : public WindowRun, public testing::WithParamInterface<Failure> {
public:
    void removeFramesFolder() { fs::remove_all(out_); }
    void restoreFramesFolder() { fs::create_directory(out_); }
    void removeAvi() { fs::remove(avis_ / "clip.avi"); }
    // The AVI back, and a frame shown so that the dialog's Apply has a picture.
    void restoreAvi()
    {
        fixtures::writeAvi((avis_ / "clip.avi").string(), RawClip(3));
        QTest::keyClick(form().tb, Qt::Key_Home);
    }
    QString out() const { return outText_; }
};

const Failure kFailures[] = {
    {"frames_folder_removed", [](auto& w) { w.removeFramesFolder(); },
     [](auto& w) { w.restoreFramesFolder(); }, "Cannot create file %1clip00001.jpg (No such file or directory)"},
    {"frame_cannot_be_extracted", [](auto& w) { w.removeAvi(); },
     [](auto& w) { w.restoreAvi(); }, "Cannot assign a nil to a TJPEGImage"},
};

TEST_P(FailingRun, KeepsStopSoTheNextPressIsAStop)
{
    const Failure& f = GetParam();
    const fixtures::FixtureSpec clip = RawClip(3);
    open("clip.avi", clip);
    {
        PumpWatch pump(form());
        pump.at(1, [&] { f.cause(*this); });
        press();
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Program has caused a exception\n" + QString(f.report).replace("%1", out()));
    EXPECT_EQ(state(), (std::vector<QString>{"Stop", "Extracting Frame #2 as clip00001.jpg", ""}));
    EXPECT_FALSE(form().CancelRequested);

    f.mend(*this);
    const std::vector<std::string> before = written();
    press();
    EXPECT_EQ(state(), kCanceled);
    EXPECT_EQ(written(), before);

    press();
    EXPECT_EQ(state(), kOk);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 3)));
    EXPECT_EQ(messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, FailingRun, testing::ValuesIn(kFailures), ByLabel());

}  // namespace
}  // namespace conversion_test
