// The button bar: clicks carry out the operation, then raise OnPostClick;
// errors go to OnError and never further.
#include "platform/errors/errors.h"
#include "tests/platform/mediaplayer/player_fixture.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace avi2orv;
using mediaplayer_test::PlayerFixture;

namespace {

// Both handlers hold this recorder's address and the first also the player's, so the recorder must
// stay in place while the player can still call them.
struct ClickRecorder {
    explicit ClickRecorder(MediaPlayer& player)
    {
        player.OnPostClick = [this, &player](QObject* sender, PlayerButton button) {
            // The mode is read inside the handler, so each pair holds the state when the event was
            // raised, not the state after the click returned.
            EXPECT_EQ(sender, &player);
            clicks.emplace_back(button, player.Mode());
        };
        player.OnError = [this](QObject*, const std::exception& e) { errors.emplace_back(e.what()); };
        player.show();
    }
    std::vector<std::pair<PlayerButton, MediaMode>> clicks;
    std::vector<std::string> errors;
};

// The press and release are delivered before this returns, so callers can check the outcome at
// once.
void click(MediaPlayer& player, PlayerButton which)
{
    QTest::mouseClick(player.button(which), Qt::LeftButton);
}

TEST(MediaPlayer, IsABarOfPlayAndStop)
{
    MediaPlayer player;
    EXPECT_EQ(player.size(), QSize(57, 20));
    EXPECT_EQ(player.findChildren<QAbstractButton*>().size(), 2);
    // QRect::right() is x + width - 1, so the added 1 gives the first column past Play: the
    // buttons touch without gap or overlap.
    EXPECT_EQ(player.button(PlayerButton::btPlay)->geometry().right() + 1, player.button(PlayerButton::btStop)->x());
}

TEST(MediaPlayer, AClickRaisesPostClickAfterItsOperationWasCarriedOut)
{
    PlayerFixture f;
    ClickRecorder r(f.player);
    // 20 frames at 10 fps last two seconds, which leaves time to click Stop before the play ends
    // by itself.
    f.open(f.clip(mediaplayer_test::slowClip()));
    click(f.player, PlayerButton::btPlay);
    EXPECT_EQ(f.player.Mode(), MediaMode::Playing);
    click(f.player, PlayerButton::btStop);
    EXPECT_EQ(f.player.Mode(), MediaMode::Stopped);
    EXPECT_EQ(r.clicks, (std::vector<std::pair<PlayerButton, MediaMode>>{{PlayerButton::btPlay, MediaMode::Playing},
                                                                         {PlayerButton::btStop, MediaMode::Stopped}}));
    EXPECT_TRUE(r.errors.empty());
}

TEST(MediaPlayer, AClickThatFailsGoesToOnErrorWithoutAPostClick)
{
    PlayerFixture f;
    ClickRecorder r(f.player);
    click(f.player, PlayerButton::btPlay);
    click(f.player, PlayerButton::btStop);
    EXPECT_EQ(r.errors, (std::vector<std::string>{"No MCI device open", "No MCI device open"}));
    EXPECT_TRUE(r.clicks.empty());
    EXPECT_EQ(f.player.Mode(), MediaMode::NotReady);
}

TEST(MediaPlayer, ErrorsOfItsOwnHandlersGoToOnError)
{
    PlayerFixture f;
    ClickRecorder r(f.player);
    f.open(f.clip(mediaplayer_test::quickClip()));
    // This replaces the recorder's handler, and the next line the fixture's; only OnError still
    // records.
    f.player.OnPostClick = [](QObject*, PlayerButton) { throw PropertyError("TTrackBar"); };
    f.player.OnNotify = [](QObject*, NotifyValue) { throw std::runtime_error("notice"); };
    click(f.player, PlayerButton::btStop);
    f.player.setNotify(true);
    f.player.Seek(1);
    // The notice may arrive through the event loop after Seek returns, so the test waits for the
    // second error before comparing their order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.errors.size() == 2; }, mediaplayer_test::kPatience));
    EXPECT_EQ(r.errors, (std::vector<std::string>{"TTrackBar property out of range", "notice"}));
}

}  // namespace
