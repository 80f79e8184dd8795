#include "tests/browser/frame_browser.h"

#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"

#include <QAbstractButton>
#include <QSignalSpy>

using avi2orv::MediaMode;
using avi2orv::PlayerButton;
using fixtures::Codec;
using fixtures::FixtureSpec;

namespace {

constexpr int kPatience = 10000;  // ms; only ever waited for in full when a test fails

class Playback : public frame_browser_test::FrameBrowser {
protected:
    void openClip(int frames, int fps)
    {
        const FixtureSpec spec{.codec = Codec::Mjpeg, .frames = frames, .fps = fps};
        addClip("clip.avi", spec);
        clickEntry("clip.avi");
        ASSERT_TRUE(form().AviLoaded);
    }

    void clickPlayer(PlayerButton button) { QTest::mouseClick(form().mp->button(button), Qt::LeftButton); }
    void menuKey(Qt::Key key) { QTest::keyClick(&form(), key, Qt::AltModifier); }
    QString modeText() const { return shell_.form.sb->panelText(0); }
    MediaMode mode() const { return shell_.form.mp->Mode(); }
};

TEST_F(Playback, ThePlayersButtonsShowItsModeAndTheMenuLeavesItAlone)
{
    openClip(100, 10);

    menuKey(Qt::Key_P);
    EXPECT_EQ(mode(), MediaMode::Playing);
    EXPECT_EQ(modeText(), "");
    menuKey(Qt::Key_S);
    EXPECT_EQ(mode(), MediaMode::Stopped);
    EXPECT_EQ(modeText(), "");

    clickPlayer(PlayerButton::btPlay);
    EXPECT_EQ(mode(), MediaMode::Playing);
    EXPECT_EQ(modeText(), "Play");
    clickPlayer(PlayerButton::btStop);
    EXPECT_EQ(mode(), MediaMode::Stopped);
    EXPECT_EQ(modeText(), "Stopped");

    menuKey(Qt::Key_P);
    EXPECT_EQ(mode(), MediaMode::Playing);
    EXPECT_EQ(modeText(), "Stopped");
    menuKey(Qt::Key_S);
    EXPECT_TRUE(messages().isEmpty());
}

// A play that runs to its end stops by itself, and the panel says so; the
// opening of a file, whose notice also says done, leaves it as it was.
TEST_F(Playback, APlayThatRunsToItsEndShowsStopped)
{
    openClip(10, 100);
    QTest::qWait(50);
    EXPECT_EQ(modeText(), "");
    clickPlayer(PlayerButton::btPlay);
    EXPECT_EQ(modeText(), "Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode() != MediaMode::Playing; }, kPatience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return modeText() == "Stopped"; }, kPatience)) << modeText().toStdString();
    EXPECT_EQ(mode(), MediaMode::Stopped);
    EXPECT_TRUE(messages().isEmpty());
}

// The bar and the label follow the player; the preview keeps the frame the
// user chose, since a bar moved by code runs no tbChange.
TEST_F(Playback, TheTrackBarFollowsThePlayWhileThePreviewStays)
{
    openClip(60, 100);
    const QImage before = shown();
    QSignalSpy changes(form().tb, &avi2orv::TrackBar::changed);

    clickPlayer(PlayerButton::btPlay);
    const auto labelFollows = [&] { return form().position->text() == QString("%1/60").arg(form().tb->Position()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode() == MediaMode::Playing && form().tb->Position() > 10; }, kPatience));
    EXPECT_TRUE(labelFollows());
    EXPECT_EQ(shown(), before);

    ASSERT_TRUE(QTest::qWaitFor([&] { return mode() != MediaMode::Playing; }, kPatience));
    QTest::qWait(50);
    EXPECT_GT(form().tb->Position(), 10);
    EXPECT_TRUE(labelFollows());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

}  // namespace
