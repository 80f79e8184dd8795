// The device's operations and their results, through the player as the main
// window drives it.
#include "platform/errors/errors.h"
#include "platform/mediaplayer/device_errors.h"
#include "tests/platform/mediaplayer/player_fixture.h"

#include <QScreen>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace avi2orv;
using mediaplayer_test::PlayerFixture;

namespace {

// An empty result means that no MediaDeviceError was thrown. Exceptions of other types pass
// through and fail the test.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MediaDeviceError& e) {
        return e.what();
    }
    return "";
}

struct NoFileCase {
    const char* name;
    std::function<void(MediaPlayer&)> operation;
    // True where the operation must throw "No MCI device open", false where it must go through
    // quietly.
    bool raises;
};

class WithoutAFile : public testing::TestWithParam<NoFileCase> {};

TEST_P(WithoutAFile, OnlyTheRequestsThatNeedAFileRaiseNoDeviceOpen)
{
    // Having no file can come about in two ways: nothing was ever opened, or a failed Open came
    // after a good one. Both must behave alike, and each round gets its own fixture so that they
    // do not mix.
    for (bool afterAFailedOpen : {false, true}) {
        PlayerFixture f;
        if (afterAFailedOpen) {
            f.open(f.clip(mediaplayer_test::quickClip()));
            f.player.setFileName(QString::fromStdString(f.dir.file("missing.avi")));
            EXPECT_THROW(f.player.Open(), MediaDeviceError);
        }
        // A failed Open may have left a code here. Neither a refused nor a harmless request may
        // change it.
        const int errorBefore = f.player.Error();
        std::string message = messageOf([&] { GetParam().operation(f.player); });
        EXPECT_EQ(message, GetParam().raises ? "No MCI device open" : "");
        EXPECT_EQ(f.player.Mode(), MediaMode::NotReady);
        EXPECT_EQ(f.player.Position(), 0);
        EXPECT_EQ(f.player.Error(), errorBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WithoutAFile,
    testing::Values(NoFileCase{"Length", [](MediaPlayer& p) { p.Length(); }, true},
                    NoFileCase{"Seek", [](MediaPlayer& p) { p.Seek(1); }, true},
                    NoFileCase{"Play", [](MediaPlayer& p) { p.Play(); }, true},
                    NoFileCase{"Stop", [](MediaPlayer& p) { p.Stop(); }, true},
                    NoFileCase{"Close", [](MediaPlayer& p) { p.Close(); }, false},
                    NoFileCase{"Position", [](MediaPlayer& p) { p.Position(); }, false},
                    NoFileCase{"TimeFormat", [](MediaPlayer& p) { p.setTimeFormat(MediaTimeFormat::Frames); }, false}),
    mediaplayer_test::caseName<NoFileCase>);

struct BadFileCase {
    const char* name;
    // Runs inside the test, because the fixture's temporary folder exists only then. It prepares
    // the file, where one is needed, and returns the path to open.
    std::function<std::string(PlayerFixture&)> make;
    int code;
};

class OpeningFails : public testing::TestWithParam<BadFileCase> {};

TEST_P(OpeningFails, WithTheDevicesTextAndNoFileOpen)
{
    PlayerFixture f;
    // A good file is open first, so the test also shows that a failing Open closes it: Length is
    // refused afterwards.
    f.open(f.clip(mediaplayer_test::quickClip(), "good.avi"));
    f.player.setFileName(QString::fromStdString(GetParam().make(f)));
    // Asks for a notice of the Open. It must arrive as Failure even though the call throws.
    f.player.setNotify(true);
    std::string message = messageOf([&] { f.player.Open(); });
    EXPECT_EQ(f.player.Error(), GetParam().code);
    // The exception, ErrorMessage() and the text looked up from the code all have to agree.
    EXPECT_EQ(message, f.player.ErrorMessage().toStdString());
    EXPECT_EQ(message, media::errorText(GetParam().code).toStdString());
    EXPECT_EQ(f.player.Mode(), MediaMode::NotReady);
    EXPECT_EQ(messageOf([&] { f.player.Length(); }), "No MCI device open");
    EXPECT_EQ(f.noticesAfter(1), std::vector{NotifyValue::Failure});
}

// An empty name counts as a file not found, while a folder whose name ends in .avi does exist and
// so gets a different code.
INSTANTIATE_TEST_SUITE_P(
    Files, OpeningFails,
    testing::Values(
        BadFileCase{"Missing", [](PlayerFixture& f) { return f.dir.file("missing.avi"); }, media::kFileNotFound},
        BadFileCase{"NoName", [](PlayerFixture&) { return std::string(); }, media::kFileNotFound},
        BadFileCase{"Folder",
                    [](PlayerFixture& f) {
                        std::filesystem::create_directory(f.dir.file("folder.avi"));
                        return f.dir.file("folder.avi");
                    },
                    media::kCannotRead},
        BadFileCase{"NotAnAvi",
                    [](PlayerFixture& f) {
                        fixtures::writeFile(f.dir.file("notes.avi"), {'h', 'e', 'l', 'l', 'o', '\n'});
                        return f.dir.file("notes.avi");
                    },
                    media::kNotAvi},
        BadFileCase{"NoVideo",
                    [](PlayerFixture& f) {
                        const fixtures::FixtureSpec spec{.noVideo = true};
                        return f.clip(spec, "sound.avi");
                    },
                    media::kNoVideo}),
    mediaplayer_test::caseName<BadFileCase>);

TEST(MediaDevice, ErrorCodesWithoutATextReadUnknownErrorCode)
{
    EXPECT_EQ(media::errorText(999), "Unknown error code");
    // Without this check, a lookup that gave the fallback for every code would pass.
    EXPECT_NE(media::errorText(media::kNotAvi), "Unknown error code");
}

TEST(MediaDevice, OpeningAnotherFileClosesTheFirstEvenInTheMiddleOfAPlay)
{
    PlayerFixture f;
    // The slow clip keeps the play running when the second file is opened.
    f.open(f.clip(mediaplayer_test::slowClip(), "first.avi"));
    f.player.Seek(4);
    f.player.Play();
    // Seven frames tell this clip from the first, and position 0 shows that the earlier Seek to 4
    // was not carried over.
    f.open(f.clip(fixtures::FixtureSpec{.codec = fixtures::Codec::Bgr24, .frames = 7}, "second.avi"));
    EXPECT_EQ(f.player.Error(), 0);
    EXPECT_EQ(f.player.Length(), 7);
    EXPECT_EQ(f.player.Position(), 0);
    EXPECT_EQ(f.player.Mode(), MediaMode::Stopped);
    EXPECT_EQ(f.player.device().videoWindow()->windowTitle(), "second.avi");
}

TEST(MediaDevice, LengthIsTheHeadersAndSeeksStayInsideIt)
{
    PlayerFixture f;
    // The header claims 10 frames although 12 are written, so Length shows which of the two
    // numbers is used.
    const fixtures::FixtureSpec spec{.codec = fixtures::Codec::Mjpeg, .frames = 12, .headerLength = 10};
    f.open(f.clip(spec));
    EXPECT_EQ(f.player.Error(), 0);
    EXPECT_EQ(f.player.Mode(), MediaMode::Stopped);
    EXPECT_EQ(f.player.Length(), 10);
    EXPECT_EQ(f.player.Position(), 0);
    // Both ends are valid positions, 0 as well as the length itself. The last value, 1, is the
    // position that the refused seeks below must leave in place.
    for (int32_t p : {5, 10, 0, 1}) {
        f.player.Seek(p);
        EXPECT_EQ(f.player.Error(), 0);
        EXPECT_EQ(f.player.Position(), p);
    }
    // 11 is refused although the file holds that many frames, since the header's length is the
    // limit. An out-of-range Seek reports through Error() and does not throw.
    for (int32_t p : {11, -1}) {
        f.player.Seek(p);
        EXPECT_EQ(f.player.Error(), media::kOutOfRange) << p;
        EXPECT_EQ(f.player.Position(), 1) << p;
    }
}

// Position p shows frame p - 1, as the track bar's position p shows it in the
// preview; position 0 shows frame 0 too.
TEST(MediaDevice, APositionShowsItsFrameUprightInTheDevicesWindow)
{
    PlayerFixture f;
    const fixtures::FixtureSpec spec{.codec = fixtures::Codec::Bgr24, .width = 8, .height = 6, .frames = 9};
    f.open(f.clip(spec));
    // Playing brings up the window, and stopping at once leaves it open for the seeks below to
    // show their frames in.
    f.player.Play();
    f.player.Stop();
    media::VideoWindow* window = f.player.device().videoWindow();
    ASSERT_TRUE(window->isVisible());
    // Goes forward to the last position and then back, so frames before the current one have to be
    // reached too.
    for (int32_t p : {5, 9, 2, 0}) {
        f.player.Seek(p);
        // Position 5 gives frame 4, and 9 gives the last frame, 8. Without the max, position 0
        // would give -1.
        const int32_t shown = std::max(p, 1) - 1;
        // The picture may reach the window after Seek has returned, so the test waits for its
        // frame number before comparing pixels.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame() == shown; }, mediaplayer_test::kPatience)) << p;
        const QImage& picture = window->picture();
        const std::vector<uint8_t> expected = fixtures::patternRgb(shown, spec.width, spec.height);
        ASSERT_EQ(picture.size(), QSize(spec.width, spec.height));
        // Comparing every pixel catches a picture that is upside down or has red and blue swapped,
        // which its size alone would not show.
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                // Rows run from the top without padding, three bytes to a pixel: at width 8, the
                // pixel x = 1, y = 2 starts at byte 3 * (2 * 8 + 1) = 51.
                const uint8_t* rgb = &expected[size_t(3 * (y * spec.width + x))];
                ASSERT_EQ(picture.pixel(x, y), qRgb(rgb[0], rgb[1], rgb[2])) << p << " at " << x << "," << y;
            }
    }
}

TEST(MediaDevice, APlayRunsToTheEndInItsOwnWindowAndStopsThere)
{
    PlayerFixture f;
    f.open(f.clip(mediaplayer_test::quickClip()));
    f.player.setTimeFormat(MediaTimeFormat::Frames);
    f.player.Seek(3);
    f.player.Play();
    // No Wait was asked for, so Play returns while the clip is still running.
    EXPECT_EQ(f.player.Mode(), MediaMode::Playing);
    media::VideoWindow* window = f.player.device().videoWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "clip.avi");
    EXPECT_EQ(window->size(), QSize(64, 48));
    ASSERT_TRUE(f.waitForStop());
    EXPECT_EQ(f.player.Mode(), MediaMode::Stopped);
    // The play ends at the clip's length and not at the position it started from.
    EXPECT_EQ(f.player.Position(), 20);
    EXPECT_EQ(f.player.Error(), 0);
    // The first picture may be drawn later than the play ends, so this waits as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->picture().isNull(); }, mediaplayer_test::kPatience));
}

// A 1080p clip on a smaller screen: the window keeps the picture's shape and
// fits the screen's free area, its frame with the close box on the screen.
TEST(MediaDevice, AWindowLargerThanTheScreenIsShrunkToFitIt)
{
    PlayerFixture f;
    f.open(f.clip({.codec = fixtures::Codec::Mjpeg, .width = 1920, .height = 1080, .frames = 2}));
    f.player.Play();
    f.player.Stop();
    media::VideoWindow* window = f.player.device().videoWindow();
    f.player.Seek(2);
    // Position 2 shows frame 1, the last of the two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame() == 1; }, mediaplayer_test::kPatience));
    const QRect free = window->screen()->availableGeometry();
    // The test needs a screen narrower than the clip; on a wider one nothing would have to shrink.
    ASSERT_LT(free.width(), 1920);
    // The frame geometry includes the title bar and borders, so the picture alone fitting is not
    // enough.
    EXPECT_TRUE(free.contains(window->frameGeometry())) << free.width() << "x" << free.height();
    // The tolerance covers rounding to whole pixels; 1920 / 1080 is about 1.778.
    EXPECT_NEAR(double(window->width()) / window->height(), 1920.0 / 1080, 0.01);
    // Keeps the window from passing by being tiny.
    EXPECT_GT(window->width(), free.width() / 2);
}

TEST(MediaDevice, AutoRewindRestartsAPlayAskedForAtTheEnd)
{
    PlayerFixture f;
    f.open(f.clip(mediaplayer_test::slowClip()));
    // Rewinding is on by default, and the first half of the test relies on it.
    EXPECT_TRUE(f.player.AutoRewind());
    f.player.Seek(20);
    f.player.Play();
    f.player.Stop();
    // Stopped right after it started, the slow clip can only be below 20 if the play went back to
    // the beginning.
    EXPECT_LT(f.player.Position(), 20);

    // Without rewinding, a play from the end has nothing left to show: it ends by itself at 20
    // with no frame handed out.
    f.player.setAutoRewind(false);
    f.player.Seek(20);
    f.player.Play();
    ASSERT_TRUE(f.waitForStop());
    EXPECT_EQ(f.player.Position(), 20);
    EXPECT_EQ(f.player.device().stats().handedOut, 0);
}

TEST(MediaDevice, WaitIsTakenByOnePlayOnly)
{
    PlayerFixture f;
    f.open(f.clip(mediaplayer_test::quickClip()));
    // Makes the next Play return only when the clip has ended, so the mode and position can be
    // checked without waiting.
    f.player.setWait(true);
    f.player.Play();
    EXPECT_EQ(f.player.Mode(), MediaMode::Stopped);
    EXPECT_EQ(f.player.Position(), 20);
    // Starts at the end and so rewinds by default. It returns during the play because the first
    // one used up the Wait.
    f.player.Play();
    EXPECT_EQ(f.player.Mode(), MediaMode::Playing);
}

TEST(MediaDevice, NotifyIsTakenByOneRequestOnly)
{
    PlayerFixture f;
    // Both settings are made before the file is opened, so the Open is the request that takes
    // them.
    f.player.setNotify(true);
    f.player.setWait(true);
    f.open(f.clip(mediaplayer_test::quickClip()));
    EXPECT_EQ(f.noticesAfter(1), std::vector{NotifyValue::Successful});
    f.player.Seek(3);
    // Only Seek(4) takes this. Seek(5) and Stop must stay silent, which leaves one notice from the
    // Open and one from here.
    f.player.setNotify(true);
    f.player.Seek(4);
    f.player.Seek(5);
    f.player.Stop();
    EXPECT_EQ(f.noticesAfter(2), (std::vector{NotifyValue::Successful, NotifyValue::Successful}));
}

enum class Interruption { None, Stop, StopAskingForANotice, Seek, CloseWindow };

struct PlayNoticeCase {
    const char* name;
    // Empty leaves the setting untouched, and a play then still sends a notice; false turns that
    // notice off.
    std::optional<bool> notify;
    Interruption interruption;
    // The notices expected in order of arrival; an empty list means that none may come.
    std::vector<NotifyValue> notices;
};

class PlayNotices : public testing::TestWithParam<PlayNoticeCase> {};

TEST_P(PlayNotices, AreSentAtTheEndOrWhenThePlayIsCutShort)
{
    const PlayNoticeCase& c = GetParam();
    PlayerFixture f;
    const bool toTheEnd = c.interruption == Interruption::None;
    // The quick clip reaches its end soon, while the slow one is still playing when the
    // interruption comes.
    f.open(f.clip(toTheEnd ? mediaplayer_test::quickClip() : mediaplayer_test::slowClip()));
    if (c.notify) f.player.setNotify(*c.notify);
    f.player.Play();
    switch (c.interruption) {
    case Interruption::None: break;
    case Interruption::Stop: f.player.Stop(); break;
    case Interruption::StopAskingForANotice:
        // A Stop that asks for its own notice changes what becomes of the play's: it is reported
        // as Superseded, followed by Successful for the Stop. A plain Stop gives just Aborted.
        f.player.setNotify(true);
        f.player.Stop();
        break;
    case Interruption::Seek: f.player.Seek(2); break;
    case Interruption::CloseWindow: f.player.device().videoWindow()->close(); break;
    }
    if (!toTheEnd) {
        // An interruption takes effect before its call returns, so the mode is checked without
        // waiting.
        EXPECT_EQ(f.player.Mode(), MediaMode::Stopped);
    }
    ASSERT_TRUE(f.waitForStop());
    EXPECT_EQ(f.noticesAfter(c.notices.size()), c.notices);
    if (toTheEnd) {
        EXPECT_EQ(f.player.Position(), 20);
    } else {
        // A play that was cut short must not jump to the end.
        EXPECT_LT(f.player.Position(), 20);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plays, PlayNotices,
    testing::Values(PlayNoticeCase{"ToTheEnd", std::nullopt, Interruption::None, {NotifyValue::Successful}},
                    PlayNoticeCase{"ToTheEndUnnoticed", false, Interruption::None, {}},
                    PlayNoticeCase{"Stopped", std::nullopt, Interruption::Stop, {NotifyValue::Aborted}},
                    PlayNoticeCase{"StoppedByARequestWithANotice", std::nullopt, Interruption::StopAskingForANotice,
                                   {NotifyValue::Superseded, NotifyValue::Successful}},
                    PlayNoticeCase{"Sought", std::nullopt, Interruption::Seek, {NotifyValue::Aborted}},
                    PlayNoticeCase{"WindowClosed", std::nullopt, Interruption::CloseWindow, {NotifyValue::Aborted}}),
    mediaplayer_test::caseName<PlayNoticeCase>);

TEST(MediaDevice, DestroyingThePlayerInTheMiddleOfAPlayEndsItCleanly)
{
    // The player is created here without the fixture, so that the test decides when it is
    // destroyed.
    testing_support::TempDir dir;
    const std::string path = dir.file("clip.avi");
    fixtures::writeAvi(path, mediaplayer_test::slowClip());
    for (int round = 0; round < 3; ++round) {
        auto player = std::make_unique<MediaPlayer>();
        player->setFileName(QString::fromStdString(path));
        player->Open();
        player->Play();
        // Round 0 destroys the player right after Play, perhaps before any frame has been shown;
        // the later rounds wait until the position has moved.
        if (round > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return player->Position() > 0; }, mediaplayer_test::kPatience));
        }
        player.reset();
        // Delivers events still queued from the play, which must not reach the destroyed player.
        QCoreApplication::processEvents();
    }
}

}  // namespace
