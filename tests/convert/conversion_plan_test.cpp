// A run writes what the window said when it started: the frames and their
// numbers, the folder, the stem and the width of the names. What the user
// changes while it pumps messages applies to the next run; opening another
// AVI ends the run, as a Stop does.
#include "tests/convert/window_run.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace conversion_test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

const std::vector<QString> kOk{"Convert", "", "OK"};
const std::vector<QString> kCanceled{"Convert", "", "Canceled"};

class DuringRun;

struct Change {
    const char* label;
    int32_t in, out;
    bool inverse;
    int32_t at;
    std::function<void(DuringRun&)> make;
    std::vector<ExpectedFile> thisRun, nextRun;
};

// The test's own hands on the window, for the table below.
class DuringRun : public WindowRun, public testing::WithParamInterface<Change> {
public:
    void clickZeroNum() { QTest::mouseClick(form().ZeroNum, Qt::LeftButton); }
    void clickInverseSel() { QTest::mouseClick(form().InverseSel, Qt::LeftButton); }
    // The user moves the track bar to the start and marks the in point there.
    void markInAtTheStart()
    {
        QTest::keyClick(form().tb, Qt::Key_Home);
        QTest::mouseClick(form().BIn, Qt::LeftButton);
    }
    void markOutHere() { QTest::mouseClick(form().Bout, Qt::LeftButton); }
    void digits(const QString& text) { typeDigits(text); }
};

// An AVI of 8 frames. Each run's files are numbered as it started.
const Change kChanges[] = {
    {"zero_numbering_cleared", 3, 6, false, 3, [](auto& w) { w.clickZeroNum(); },
     NumberedFiles("clip", 5, 0, Positions(3, 6)), NumberedFiles("clip", 5, 3, Positions(3, 6))},
    // With Zero Numbering a moved in point would renumber the rest of the run
    // onto names already written.
    {"in_point_moved", 3, 6, false, 3, [](auto& w) { w.markInAtTheStart(); },
     NumberedFiles("clip", 5, 0, Positions(3, 6)), NumberedFiles("clip", 5, 0, Positions(1, 6))},
    {"out_point_moved", 3, 6, false, 4, [](auto& w) { w.markOutHere(); },
     NumberedFiles("clip", 5, 0, Positions(3, 6)), NumberedFiles("clip", 5, 0, Positions(3, 4))},
    {"digits", 3, 6, false, 4, [](auto& w) { w.digits("2"); },
     NumberedFiles("clip", 5, 0, Positions(3, 6)), NumberedFiles("clip", 2, 0, Positions(3, 6))},
    {"inverse_selection_ticked", 3, 6, false, 3, [](auto& w) { w.clickInverseSel(); },
     NumberedFiles("clip", 5, 0, Positions(3, 6)), NumberedFiles("clip", 5, 0, {1, 2, 7, 8})},
    {"marks_moved_in_an_inverse_run", 3, 5, true, 1, [](auto& w) { w.markOutHere(); },
     NumberedFiles("clip", 5, 0, {1, 2, 6, 7, 8}), NumberedFiles("clip", 5, 0, Positions(2, 8))},
    {"zero_numbering_in_an_inverse_run", 3, 5, true, 1, [](auto& w) { w.clickZeroNum(); },
     NumberedFiles("clip", 5, 0, {1, 2, 6, 7, 8}), NumberedFiles("clip", 5, 1, {1, 2, 6, 7, 8})},
};

TEST_P(DuringRun, TakesEffectFromTheNextRun)
{
    const Change& c = GetParam();
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 8};
    open("clip.avi", clip);
    mark(c.in, c.out);
    form().InverseSel->setChecked(c.inverse);
    {
        PumpWatch pump(form());
        pump.at(c.at, [&] { c.make(*this); });
        press();
    }
    expectFiles(clip, c.thisRun);
    EXPECT_EQ(state(), kOk);

    fs::remove_all(out_);
    fs::create_directory(out_);
    press();
    expectFiles(clip, c.nextRun);
    EXPECT_EQ(state(), kOk);
}

INSTANTIATE_TEST_SUITE_P(Table, DuringRun, testing::ValuesIn(kChanges), ByLabel());

TEST_F(WindowRun, AFramesFolderTypedDuringTheRunTakesTheNextRun)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 14};
    open("clip.avi", clip);
    const fs::path other = root_ / "frames";
    fs::create_directory(other);
    // ".../out/" becomes ".../frames/" one keystroke per pass of the pump, so
    // that each unfinished text stands while a frame is written.
    std::vector<std::pair<Qt::Key, QString>> keys{{Qt::Key_End, ""}};
    for (int i = 0; i < 4; ++i) keys.push_back({Qt::Key_Backspace, ""});
    for (QChar c : QString("frames/")) keys.push_back({Qt::Key_unknown, c});
    PumpWatch pump(form());
    for (int i = 0; i < int(keys.size()); ++i)
        pump.at(1 + i, [&, i] {
            QLineEdit* field = form().NMBDir->lineEdit();
            field->setFocus();
            if (keys[i].second.isEmpty())
                QTest::keyClick(field, keys[i].first);
            else
                QTest::keyClicks(field, keys[i].second);
        });
    press();
    EXPECT_EQ(form().NMBDir->text(), QString::fromStdString(other.string()) + "/");
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 14)));
    EXPECT_THAT(FileNames(other), IsEmpty());
    // Nothing under an unfinished name such as ".../outclip00001.jpg".
    EXPECT_THAT(FileNames(root_), ElementsAre("avis", "frames", "out", "work"));

    fs::remove_all(out_);
    fs::create_directory(out_);
    press();
    EXPECT_THAT(written(), IsEmpty());
    EXPECT_EQ(FileNames(other).size(), 14u);
}

TEST_F(WindowRun, AnApplyDuringTheRunSetsTheQualityOfTheFramesThatFollow)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 3};
    open("clip.avi", clip);
    PumpWatch pump(form());
    // The slider alone changes the dialog's sample, not the run's quality.
    pump.at(1, [&] { QTest::keyClick(settings().tbar, Qt::Key_Home); });
    pump.at(2, [&] { QTest::mouseClick(settings().OKBtn, Qt::LeftButton); });
    press();
    EXPECT_TRUE(ReadBytes(out_ / "clip00001.jpg") == ExpectedJpeg(clip, 2, 70));
    EXPECT_TRUE(ReadBytes(out_ / "clip00002.jpg") == ExpectedJpeg(clip, 3, 1));
}

// The other AVI has frames of another size, so that a frame of it written
// under the first one's plan could not pass for one of the first one's.
class OpeningDuringRun : public WindowRun {
protected:
    const fixtures::FixtureSpec clip_{.codec = fixtures::Codec::Bgr24, .frames = 8};
    const fixtures::FixtureSpec other_{.codec = fixtures::Codec::Bgr24, .width = 32, .height = 24, .frames = 6};

    void SetUp() override
    {
        fixtures::writeAvi((avis_ / "other.avi").string(), other_);
        open("clip.avi", clip_);
    }

    void clickOther()
    {
        avi2orv::FileListBox& list = *form().AVIFiles;
        const QList<QListWidgetItem*> items = list.findItems("other.avi", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(items[0]).center());
    }
    void arrowDownInTheList()
    {
        form().AVIFiles->setFocus();
        QTest::keyClick(form().AVIFiles, Qt::Key_Down);
    }
    void expectOtherOpen() { EXPECT_EQ(form().AVIFiles->selectedPath(), QString::fromStdString((avis_ / "other.avi").string())); }
};

TEST_F(OpeningDuringRun, ByAClickEndsTheRunAsAStopDoes)
{
    PumpWatch pump(form());
    std::vector<QString> afterOpening;
    pump.at(3, [&] {
        clickOther();
        afterOpening = state();
    });
    press();
    expectOtherOpen();
    EXPECT_EQ(afterOpening, kCanceled);
    EXPECT_THAT(pump.positions(), ElementsAre(1, 2, 3));
    expectFiles(clip_, NumberedFiles("clip", 5, 0, Positions(1, 3)));
    EXPECT_EQ(state(), kCanceled);
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(OpeningDuringRun, ByAnArrowKeyInTheListEndsTheRunAsAStopDoes)
{
    PumpWatch pump(form());
    pump.at(2, [&] { arrowDownInTheList(); });
    press();
    expectOtherOpen();
    expectFiles(clip_, NumberedFiles("clip", 5, 0, Positions(1, 2)));
    EXPECT_EQ(state(), kCanceled);
}

TEST_F(OpeningDuringRun, AndConvertInTheSamePumpConvertsTheOtherAviAlone)
{
    PumpWatch pump(form());
    pump.at(2, [&] { clickOther(); });
    pump.at(2, [&] { press(); });
    press();
    EXPECT_EQ(state(), kOk);
    std::vector<std::string> names = FileNames(out_);
    EXPECT_THAT(names, ElementsAre("clip00000.jpg", "clip00001.jpg", "other00000.jpg", "other00001.jpg",
                                   "other00002.jpg", "other00003.jpg", "other00004.jpg", "other00005.jpg"));
    for (int32_t p = 1; p <= 2; ++p)
        EXPECT_TRUE(ReadBytes(out_ / NumberedFiles("clip", 5, p - 1, {p})[0].name) == ExpectedJpeg(clip_, p, 70));
    for (int32_t p = 1; p <= 6; ++p)
        EXPECT_TRUE(ReadBytes(out_ / NumberedFiles("other", 5, p - 1, {p})[0].name) == ExpectedJpeg(other_, p, 70));
}

}  // namespace
}  // namespace conversion_test
