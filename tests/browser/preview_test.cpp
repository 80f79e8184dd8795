#include "tests/browser/frame_browser.h"

#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/shadow_label.h"
#include "settings/jpegset.h"

#include <QSignalSpy>

using fixtures::Codec;
using fixtures::FixtureSpec;
using frame_browser_test::referenceImage;

namespace {

class Preview : public frame_browser_test::FrameBrowser {};

struct Move {
    Qt::Key key;
    int32_t position;
};

// Each move of the bar by the user shows the frame before its position, one
// move at a time, and leaves no swap bitmap behind. The settings dialog's
// preview takes the picture shown before each showing of frame 0.
TEST_F(Preview, EveryMoveOfTheTrackBarShowsItsFrame)
{
    const FixtureSpec spec{.codec = Codec::Mjpeg, .frames = 250};
    addClip("clip.avi", spec);
    const fixtures::ReferenceFrames ref = reference("clip.avi", spec);
    clickEntry("clip.avi");
    ASSERT_EQ(shown(), referenceImage(ref, 0));

    const Move moves[] = {
        {Qt::Key_Right, 3},    {Qt::Key_Right, 5},  {Qt::Key_PageDown, 8}, {Qt::Key_Left, 6}, {Qt::Key_PageUp, 3},
        {Qt::Key_Down, 5},     {Qt::Key_Up, 3},     {Qt::Key_End, 250},    {Qt::Key_Left, 248}, {Qt::Key_Home, 1},
    };
    QSignalSpy changes(form().tb, &avi2orv::TrackBar::changed);
    QImage sample = referenceImage(ref, 0);
    for (const Move& move : moves) {
        SCOPED_TRACE(QKeySequence(move.key).toString().toStdString());
        changes.clear();
        if (move.position == 1) sample = shown();
        pressOnTrackBar(move.key);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(form().tb->Position(), move.position);
        EXPECT_EQ(form().position->text(), QString("%1/250").arg(move.position));
        EXPECT_EQ(form().mp->Position(), move.position);
        EXPECT_EQ(shown(), referenceImage(ref, move.position - 1));
        EXPECT_EQ(shell_.jpegSet.prev->picture(), sample);
        EXPECT_TRUE(bitmapsInWorkDir().isEmpty());
    }

    // A click beside the thumb jumps there.
    const int x = form().tb->xOfPosition(120);
    QTest::mouseClick(form().tb, Qt::LeftButton, {}, {x, form().tb->height() / 2});
    const int32_t clicked = form().tb->Position();
    EXPECT_GT(clicked, 100);
    EXPECT_EQ(shown(), referenceImage(ref, clicked - 1));
    EXPECT_TRUE(bitmapsInWorkDir().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

// A held arrow key: every repeat moves the bar, the position label and the
// player at once, while the frame is cut out only once the repeats waiting
// are through, at the position they leave the bar at.
TEST_F(Preview, AHeldKeysRepeatsShowTheFrameWhereTheyLeaveTheBar)
{
    const FixtureSpec spec{.codec = Codec::Mjpeg, .frames = 60};
    addClip("clip.avi", spec);
    const fixtures::ReferenceFrames ref = reference("clip.avi", spec);
    clickEntry("clip.avi");
    form().tb->setPosition(50);
    pressOnTrackBar(Qt::Key_Left);
    ASSERT_EQ(shown(), referenceImage(ref, 47));

    for (int32_t position = 46; position > 36; position -= 2) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, {}, QString(), true);
        QApplication::sendEvent(form().tb, &repeat);
        EXPECT_EQ(form().position->text(), QString("%1/60").arg(position));
        EXPECT_EQ(form().mp->Position(), position);
        EXPECT_EQ(shown(), referenceImage(ref, 47)) << "a repeat with more behind it cut out its frame";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), referenceImage(ref, 37));
    EXPECT_TRUE(bitmapsInWorkDir().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Preview, BeforeAnyFileMovingTheTrackBarMovesNothingElse)
{
    form().tb->setMax(20);
    pressOnTrackBar(Qt::Key_PageDown);

    EXPECT_EQ(form().tb->Position(), 4);
    EXPECT_EQ(form().position->text(), "0/0");
    EXPECT_FALSE(form().Preview->hasPicture());
    EXPECT_EQ(form().mp->Mode(), avi2orv::MediaMode::NotReady);
    EXPECT_TRUE(bitmapsInWorkDir().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

// Positions past 65,536 show their own frame, not that frame less 65,536.
TEST_F(Preview, FramesPastSixteenBitsShowThemselves)
{
    FixtureSpec spec{.codec = Codec::Bgr24, .width = 16, .height = 8, .frames = 65'538};
    for (int chunk = 1; chunk < 65'536; ++chunk) spec.emptyChunks.insert(chunk);
    addClip("long.avi", spec);
    const fixtures::ReferenceFrames ref = reference("long.avi", spec);
    ASSERT_NE(referenceImage(ref, 65'536), referenceImage(ref, 0));
    clickEntry("long.avi");

    form().tb->setPosition(65'535);
    pressOnTrackBar(Qt::Key_Right);
    EXPECT_EQ(form().position->text(), "65537/65538");
    EXPECT_EQ(form().mp->Position(), 65'537);
    EXPECT_EQ(shown(), referenceImage(ref, 65'536));
    EXPECT_TRUE(messages().isEmpty());
}

// The swap files live in the program's private folder: the folder it was
// started in, here the one the list shows, is left as it was.
TEST_F(Preview, SwapFilesStayInTheWorkingFolderWhateverFolderTheProgramStartedIn)
{
    addClip("clip.avi", {.codec = Codec::Mjpeg, .frames = 5});
    clickEntry("clip.avi");
    pressOnTrackBar(Qt::Key_End);
    shell_.jpegSet.OKBtnClick(nullptr);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(form().Preview->hasPicture());
    EXPECT_NE(form().WorkDir, folder() + "/");
    EXPECT_TRUE(QFileInfo::exists(form().WorkDir + "swap.jpg"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"clip.avi"}));
}

TEST_F(Preview, ALinkAtASwapBitmapsNameIsNotWrittenThrough)
{
    addClip("clip.avi", {.codec = Codec::Mjpeg, .frames = 5});
    addFile("target", "kept");
    QFile::link(path("target"), form().WorkDir + "swap_0.bmp");
    clickEntry("clip.avi");
    QFile::remove(form().WorkDir + "swap_0.bmp");
    QFile target(path("target"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "kept");
    EXPECT_TRUE(messages().value(0).startsWith("Program has caused a exception\nCannot create file " + form().WorkDir +
                                               "swap_0.bmp"))
        << messages().value(0).toStdString();
}

}  // namespace
