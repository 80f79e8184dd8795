// Convert pressed in the main window: which frames become which files, what the
// status bar says, the frames folder check, and what the files hold.
#include "tests/convert/window_run.h"

#include "platform/imageview/jpeg_decoder.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"
#include "tests/support/scoped_env.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>

namespace conversion_test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// A row pairs two check boxes with the files they should give, each name tied to the position
// whose picture it holds. Plain numbering of 10 to 12 starts at 10, and Zero Numbering starts the
// same frames at 0. An inverse run counts on across the gap: numbered from 1, positions 1 to 9
// keep their own numbers and position 13 becomes number 10.
struct WholeRun {
    const char* label;
    bool inverse, zeroNumbering;
    std::vector<ExpectedFile> files;
};

// An AVI of 20 frames, clip01.avi, with positions 10..12 marked.
const WholeRun kModes[] = {
    {"plain", false, false, NumberedFiles("clipxx", 5, 10, Positions(10, 12))},
    {"zero_numbering", false, true, NumberedFiles("clipxx", 5, 0, Positions(10, 12))},
    {"inverse", true, false, NumberedFiles("clipxx", 5, 1, Positions(1, 9) + Positions(13, 20))},
    {"inverse_zero_numbering", true, true, NumberedFiles("clipxx", 5, 0, Positions(1, 9) + Positions(13, 20))},
};

class ConversionModes : public WindowRun, public testing::WithParamInterface<WholeRun> {};

TEST_P(ConversionModes, WritesTheModesFramesUnderTheirNumbers)
{
    const WholeRun& c = GetParam();
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 20};
    // The digits of the stem come out as x in the file names, so clip01 gives clipxx and cannot be
    // confused with the frame number.
    open("clip01.avi", clip);
    mark(10, 12);
    form().InverseSel->setChecked(c.inverse);
    form().ZeroNum->setChecked(c.zeroNumbering);
    press();
    expectFiles(clip, c.files);
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionModes, testing::ValuesIn(kModes), ByLabel());

TEST_F(WindowRun, WholeFileIsNumberedByPositionAndTheFirstFrameIsAnnounced)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 250};
    open("clip.avi", clip);
    // Without Zero Numbering the number is the position, so the first file is clip00001.jpg.
    form().ZeroNum->setChecked(false);
    PumpWatch pump(form());
    std::vector<QString> during;
    bool fileThere = false;
    // Runs inside press(), while the run pumps messages at position 1. The caption and the
    // announcement have to be caught here, since both are reset by the time press() returns.
    pump.at(1, [&] {
        during = state();
        // Files are written a little behind the window, so the test waits for this one instead of
        // looking once.
        fileThere = appears(out_ / "clip00001.jpg");
    });
    press();
    EXPECT_EQ(during, (std::vector<QString>{"Stop", "Extracting Frame #1 as clip00001.jpg", ""}));
    EXPECT_TRUE(fileThere);
    expectFiles(clip, NumberedFiles("clip", 5, 1, Positions(1, 250)));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
}

TEST_F(WindowRun, ZeroNumberingOfOneMarkedFrameWritesItAsNumberZero)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 250};
    open("clip.avi", clip);
    mark(5, 5);
    // Zero Numbering is on unless a test clears it, so position 5 becomes number 0.
    press();
    expectFiles(clip, {{"clip00000.jpg", 5}});
}

TEST_F(WindowRun, InverseRunOfAWhollyMarkedFileWritesNothing)
{
    open("clip.avi", fixtures::FixtureSpec{.codec = fixtures::Codec::Bgr24, .frames = 8});
    // Opening an AVI marks all of it, here 1 to 8, and no mark() call narrows that, so the inverse
    // selection is empty. Such a run still ends as OK.
    form().InverseSel->setChecked(true);
    PumpWatch pump(form());
    press();
    EXPECT_THAT(written(), IsEmpty());
    EXPECT_THAT(pump.positions(), IsEmpty());
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
}

TEST_F(WindowRun, InverseRunNumbersTheFramesAroundTheRangeInOneSeries)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 8};
    open("clip.avi", clip);
    mark(3, 5);
    form().InverseSel->setChecked(true);
    PumpWatch pump(form());
    press();
    expectFiles(clip, NumberedFiles("clip", 5, 0, {1, 2, 6, 7, 8}));
    // The marked positions are passed over without a pump.
    EXPECT_THAT(pump.positions(), ElementsAre(1, 2, 6, 7, 8));

    // The second run is numbered 1 to 5, so clip00000.jpg of the first would be left over beside
    // its files.
    fs::remove_all(out_);
    fs::create_directory(out_);
    form().ZeroNum->setChecked(false);
    press();
    // Position 6 follows position 2 in the series and gets number 3, not 6.
    expectFiles(clip, NumberedFiles("clip", 5, 1, {1, 2, 6, 7, 8}));
}

TEST_F(WindowRun, FramesFolderWithoutAFinalSeparatorGetsOneWhenTheRunStarts)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 3};
    open("clip.avi", clip);
    form().NMBDir->setText(QString::fromStdString(out_.string()));
    PumpWatch pump(form());
    QString during;
    // Read at the first frame, which shows that the separator is added at the start of the run and
    // not at its end.
    pump.at(1, [&] { during = form().NMBDir->text(); });
    press();
    EXPECT_EQ(during, outText_);
    EXPECT_EQ(form().NMBDir->text(), outText_);
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 3)));
}

TEST_F(WindowRun, AFramesFolderUnderTildeIsInTheHomeFolder)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 2};
    open("clip.avi", clip);
    // With HOME at the test's root, ~/out is the same folder as out_, where expectFiles looks.
    testing_support::ScopedEnv home("HOME", root_.c_str());
    form().NMBDir->setText("~/out");
    press();
    EXPECT_THAT(messages(), IsEmpty());
    // The field keeps the tilde as typed and gains just the separator; the expanded path is not
    // written back.
    EXPECT_EQ(form().NMBDir->text(), "~/out/");
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 2)));
}

struct BadFolder {
    const char* label;
    std::string name;  // under the test's root
    bool isFile;
};

const BadFolder kBadFolders[] = {
    {"names_a_file", "notes.txt", true},
    {"missing", "gone", false},
    {"missing_with_separator", "gone/", false},
};

class FramesFolderCheck : public WindowRun, public testing::WithParamInterface<BadFolder> {
protected:
    QString badFolder()
    {
        const BadFolder& c = GetParam();
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // its path is used.
        if (c.isFile) std::ofstream(root_ / c.name) << "x";
        return QString::fromStdString((root_ / c.name).string());
    }

    void expectTheErrorBox()
    {
        // Guards the indexing below. A failed ASSERT leaves this helper alone, and the calling
        // test goes on with its own checks.
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].kind, avi2orv::MessageKind::Error);
        EXPECT_EQ(messages()[0].title, "Error");
        EXPECT_EQ(messages()[0].text, "Output Directory does not exist!\nSelect another in Frame(s) Dir...");
    }
};

TEST_P(FramesFolderCheck, ShowsTheErrorBoxAndStartsNoRun)
{
    open("clip.avi", fixtures::FixtureSpec{.codec = fixtures::Codec::Bgr24, .frames = 3});
    const QString bad = badFolder();
    form().NMBDir->setText(bad);
    // Sets an outcome beforehand: a run that started would replace it when it ended, so finding it
    // unchanged shows that none did.
    form().sb->setPanelText(2, "Canceled");
    press();
    expectTheErrorBox();
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "Canceled"}));
    // A refused folder gets no separator: "gone" stays as it is, and "gone/" keeps the one it had.
    EXPECT_EQ(form().NMBDir->text(), bad);
    EXPECT_THAT(written(), IsEmpty());
    EXPECT_FALSE(fs::exists(work_ / "swap.jpg"));  // no Apply ran
}

INSTANTIATE_TEST_SUITE_P(Table, FramesFolderCheck, testing::ValuesIn(kBadFolders), ByLabel());

TEST_F(WindowRun, NoPictureInThePreviewStopsTheRunBeforeItStarts)
{
    open("clip.avi", fixtures::FixtureSpec{.codec = fixtures::Codec::Bgr24, .frames = 3});
    // Removed after opening, so the AVI is already in the window with its three positions and just
    // the next read fails.
    fs::remove(avis_ / "clip.avi");
    QTest::keyClick(form().tb, Qt::Key_End);  // the frame cannot be shown: the preview empties
    press();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, avi2orv::MessageKind::Error);
    // The number is the track bar's position, 3 after the End key, not the start of the marked
    // range.
    EXPECT_EQ(messages()[0].text, "Frame 3 cannot be decoded.");
    EXPECT_EQ(form().ConvBtn->text(), "Convert");
    EXPECT_THAT(written(), IsEmpty());
}

TEST_F(WindowRun, FilesOfTheSameNamesAreReplacedWhole)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 2};
    open("clip.avi", clip);
    // The old files are large so that, if one were overwritten without being cut, its tail after a
    // shorter JPEG would break the byte comparison.
    for (const char* name : {"clip00000.jpg", "clip00001.jpg"})
        fixtures::writeFile((out_ / name).string(), std::vector<uint8_t>(200000, 0x55));
    press();
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 2)));
}

TEST_F(WindowRun, FilesKeepTheFramesSizeWhateverTheStretchSizeSays)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .width = 80, .height = 60, .frames = 2};
    open("clip.avi", clip);
    QTest::mouseClick(settings().Stretch, Qt::LeftButton);
    // If the click had missed, the frames would keep their size anyway and the test would prove
    // nothing.
    ASSERT_TRUE(settings().Stretch->isChecked());
    for (auto [edit, text] : {std::pair{settings().resX, "640"}, std::pair{settings().resY, "480"}}) {
        // Typing then replaces the old number instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    press();
    // Shows that the dialog took the stretch size, so the 80 x 60 found below is in spite of it.
    ASSERT_EQ(settings().currentres->text(), "640x480");
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 2)));
    const std::vector<uint8_t> bytes = ReadBytes(out_ / "clip00000.jpg");
    EXPECT_EQ(avi2orv::DecodeJpeg(bytes.data(), bytes.size(), {}).size(), QSize(80, 60));
}

TEST_F(WindowRun, QualityIsTheSlidersAtTheStartOfTheRun)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 3};
    open("clip.avi", clip);
    // The slider moved from code raises nothing; the run's Apply reads it.
    settings().tbar->setPosition(30);
    press();
    // The first file is held to 30 as well, so the Apply has to come before any frame is written.
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 3)), 30);
    EXPECT_EQ(settings().RxLabel1->text(), "Compression [30].");
}

TEST_F(WindowRun, DigitsOfTheDialogSetTheWidthOfTheNumbers)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 12};
    open("clip.avi", clip);
    // Eleven frames numbered from 0: position 2 is number 0, position 11 is 9 and position 12 is
    // 10, so the run passes from one-digit to two-digit numbers.
    mark(2, 12);
    typeDigits("0");
    press();
    expectFiles(clip, NumberedFiles("clip", 0, 0, Positions(2, 12)));
}

}  // namespace
}  // namespace conversion_test
