#pragma once

// A media player over a fixture clip in a temporary folder, and what it notices.

#include "platform/mediaplayer/media_player.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mediaplayer_test {

// Long enough that a test can act in the middle of a play.
inline fixtures::FixtureSpec slowClip() { return {.codec = fixtures::Codec::Mjpeg, .frames = 20, .fps = 10}; }
// Over in a moment.
inline fixtures::FixtureSpec quickClip() { return {.codec = fixtures::Codec::Mjpeg, .frames = 20, .fps = 100}; }

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& c)
{
    return c.param.name;
}

constexpr int kPatience = 10000;  // ms; only ever waited for in full when a test fails

struct PlayerFixture {
    testing_support::TempDir dir;
    avi2orv::MediaPlayer player;
    std::vector<avi2orv::NotifyValue> notices;

    PlayerFixture()
    {
        player.OnNotify = [this](QObject*, avi2orv::NotifyValue value) { notices.push_back(value); };
    }

    std::string clip(const fixtures::FixtureSpec& spec, const std::string& name = "clip.avi")
    {
        std::string path = dir.file(name);
        fixtures::writeAvi(path, spec);
        return path;
    }

    void open(const std::string& path)
    {
        player.setFileName(QString::fromStdString(path));
        player.Open();
    }

    bool waitForStop()
    {
        return QTest::qWaitFor([&] { return player.Mode() != avi2orv::MediaMode::Playing; }, kPatience);
    }

    // The notices posted so far, once `count` of them have come.
    std::vector<avi2orv::NotifyValue> noticesAfter(size_t count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() >= count; }, kPatience));
        QCoreApplication::processEvents();
        return notices;
    }
};

}  // namespace mediaplayer_test
