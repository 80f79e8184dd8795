#include "tests/browser/frame_browser.h"

#include "platform/mediaplayer/media_player.h"
#include "platform/mediaplayer/video_window.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "tests/platform/mediaplayer/recording_port.h"
#include "tests/support/fixtures/sound_fixture.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using avi2orv::MediaMode;
using avi2orv::PlayerButton;
using fixtures::Codec;
using fixtures::FixtureSpec;
using frame_browser_test::referenceImage;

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

public:
    void clickPlayer(PlayerButton button) { QTest::mouseClick(form().mp->button(button), Qt::LeftButton); }
    // A menu's key in the main window, which the player's window may have taken
    // the focus from, as the user sees it: brought to the front first.
    void menuKey(Qt::Key key)
    {
        QApplication::setActiveWindow(&form());
        QTest::keyClick(&form(), key, Qt::AltModifier);
    }

protected:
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

// How a play stops: the player's Stop button, the Edit menu's Stop, or the end
// of the file.
struct Stopping {
    const char* label;
    int frames, fps;
    std::function<void(Playback&)> stop;
};

void PrintTo(const Stopping& s, std::ostream* os) { *os << s.label; }

class PlayStopping : public Playback, public testing::WithParamInterface<Stopping> {};

// The bar and the label follow the player while the preview keeps the frame
// the user chose, since a bar moved by code runs no tbChange. Once the play
// has stopped, the preview shows the frame the bar stopped on, the frame a
// mark then marks.
TEST_P(PlayStopping, ThePreviewStaysDuringThePlayAndShowsTheBarsFrameAfterIt)
{
    const Stopping& s = GetParam();
    openClip(s.frames, s.fps);
    const fixtures::ReferenceFrames ref = reference("clip.avi", {.codec = Codec::Mjpeg, .frames = s.frames});
    const QImage before = shown();
    ASSERT_EQ(before, referenceImage(ref, 0));
    QSignalSpy changes(form().tb, &avi2orv::TrackBar::changed);

    clickPlayer(PlayerButton::btPlay);
    const QString max = QString::number(s.frames);
    const auto labelFollows = [&] { return form().position->text() == QString::number(form().tb->Position()) + "/" + max; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode() == MediaMode::Playing && form().tb->Position() > 10; }, kPatience));
    EXPECT_TRUE(labelFollows());
    EXPECT_EQ(shown(), before);

    s.stop(*this);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode() != MediaMode::Playing; }, kPatience));
    QTest::qWait(50);
    const int32_t p = form().tb->Position();
    EXPECT_GT(p, 10);
    EXPECT_TRUE(labelFollows());
    EXPECT_EQ(shown(), referenceImage(ref, p - 1)) << "bar at " << p;
    EXPECT_EQ(changes.count(), 0);
    menuKey(Qt::Key_I);
    EXPECT_EQ(form().lIn->text(), QString::number(p));
    EXPECT_TRUE(messages().isEmpty());
}

const Stopping kStoppings[] = {
    {"stop_button", 200, 25, [](Playback& t) { t.clickPlayer(PlayerButton::btStop); }},
    {"edit_menu_stop", 200, 25, [](Playback& t) { t.menuKey(Qt::Key_S); }},
    {"end_of_the_file", 60, 100, [](Playback&) {}},
};

INSTANTIATE_TEST_SUITE_P(Ways, PlayStopping, testing::ValuesIn(kStoppings),
                         [](const auto& p) { return std::string(p.param.label); });

// The player's window and the preview agree: at a track bar position both show
// the same frame, and a Stop leaves the bar on the frame the player showed
// last, at once, even when that frame came after the timer's last tick.
TEST_F(Playback, ThePlayersWindowShowsThePreviewsFrameAndTheBarStopsOnIt)
{
    openClip(200, 25);
    clickPlayer(PlayerButton::btPlay);
    clickPlayer(PlayerButton::btStop);
    avi2orv::media::VideoWindow* window = form().mp->device().videoWindow();
    form().tb->setPosition(4);
    form().tbChange(form().tb);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame() == 3; }, kPatience));
    EXPECT_EQ(window->picture().convertToFormat(QImage::Format_RGB888), shown().convertToFormat(QImage::Format_RGB888));

    clickPlayer(PlayerButton::btPlay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().tb->Position() > 10; }, kPatience));
    form().Timer1->stop();  // the play goes on a few frames past the bar's last move
    QTest::qWait(130);
    const int32_t followed = form().tb->Position();
    clickPlayer(PlayerButton::btStop);
    // No tick came: the bar stands where the player stopped all the same.
    const int32_t stopped = form().tb->Position();
    EXPECT_EQ(stopped, form().mp->Position());
    EXPECT_GT(stopped, followed);
    // The frame handed to the player's window before the Stop reaches it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame() + 1 == stopped; }, kPatience)) << window->frame();
    EXPECT_EQ(form().position->text(), QString("%1/200").arg(stopped));
    EXPECT_EQ(shown().convertToFormat(QImage::Format_RGB888), window->picture().convertToFormat(QImage::Format_RGB888));
    form().Timer1->start();
}

// A conversion run moves the player to each frame it writes; it never plays,
// so it makes no sound, while Play plays the same file with its sound.
TEST_F(Playback, AConversionRunMakesNoSound)
{
    auto recording = std::make_shared<mediaplayer_test::Recording>();
    form().mp->device().setAudioPorts(
        mediaplayer_test::recordingPorts(recording, decoder::PcmFormat{48000, 2, decoder::SampleType::Float}, 480));
    fixtures::writeAviWithSound(path("sound.avi").toStdString(), FixtureSpec{.codec = Codec::Mjpeg, .frames = 30},
                                fixtures::soundSpec("pcm_s16le", 48000, 2));
    form().AVIFiles->reread();
    clickEntry("sound.avi");
    ASSERT_TRUE(form().mp->device().hasSound());
    QDir(folder()).mkdir("frames");
    form().NMBDir->setText(folder() + "/frames/");
    QTest::mouseClick(form().ConvBtn, Qt::LeftButton);
    EXPECT_EQ(QDir(folder() + "/frames").entryList(QDir::Files).size(), 30);
    QTest::qWait(50);
    EXPECT_EQ(recording->starts, 0);

    clickPlayer(PlayerButton::btPlay);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recording->frames() > 0; }, kPatience));
    clickPlayer(PlayerButton::btStop);
    EXPECT_EQ(recording->starts, 1);
}

}  // namespace
