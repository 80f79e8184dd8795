// Plays with sound, into a port of the tests' own: what reaches it, when the
// pictures are handed out against it, and that it falls silent at once.
#include "platform/mediaplayer/play_worker.h"
#include "tests/platform/mediaplayer/player_fixture.h"
#include "tests/platform/mediaplayer/recording_port.h"
#include "tests/platform/mediaplayer/sound_error.h"
#include "tests/support/fixtures/reference_sound.h"
#include "tests/support/fixtures/sound_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace avi2orv;
using decoder::PcmFormat;
using decoder::SampleType;
using fixtures::SoundSpec;
using mediaplayer_test::Recording;
using mediaplayer_test::recordingPorts;
using mediaplayer_test::relativeError;

namespace {

constexpr int kFps = 25;
constexpr size_t kBlock = 480;  // 10 ms at 48 kHz: the port's buffer

fixtures::FixtureSpec pictures(int frames)
{
    return {.codec = fixtures::Codec::Mjpeg, .width = 32, .height = 24, .frames = frames, .fps = kFps};
}

SoundSpec sound(const char* encoder, int rate, int channels, bool vbr = false)
{
    SoundSpec s = fixtures::soundSpec(encoder, rate, channels);
    s.variableBitRate = vbr;
    return s;
}

struct SoundPlayer : mediaplayer_test::PlayerFixture {
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    PcmFormat format{48000, 2, SampleType::Float};

    explicit SoundPlayer(double speed = 1) { player.device().setAudioPorts(recordingPorts(recording, format, kBlock, speed)); }

    std::string clip(const fixtures::FixtureSpec& video, const SoundSpec& s, const std::string& name = "sound.avi")
    {
        const std::string path = dir.file(name);
        fixtures::writeAviWithSound(path, video, s);
        return path;
    }
};

struct SpanCase {
    const char* name;
    SoundSpec sound;
    int32_t from;          // the position played from
    bool exact;            // the same rate as the port's: no resampling
    int32_t start = -1;    // the position the play starts at, when not `from`
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class Spans : public testing::TestWithParam<SpanCase> {};

// A play from position p to the end gives the port the sound from frame p - 1's
// time to the end of the pictures, as FFmpeg decodes it; a play asked for at
// the end rewinds and starts at the beginning. The port may have
// taken the block it plays when the end comes, and the one it asks for then.
// The port keeps a device's pace, which the play's time follows.
TEST_P(Spans, APlayGivesThePortTheSoundOfItsSpan)
{
    const SpanCase& c = GetParam();
    SoundPlayer f;
    if (c.exact) f.format = {c.sound.sampleRate, 2, SampleType::Float};
    f.player.device().setAudioPorts(recordingPorts(f.recording, f.format, kBlock));
    const fixtures::FixtureSpec video = pictures(75);
    f.open(f.clip(video, c.sound));
    ASSERT_TRUE(f.player.device().hasSound());
    f.player.Seek(c.from);
    f.player.Play();
    ASSERT_TRUE(f.waitForStop());
    EXPECT_EQ(f.player.Position(), 75);
    ASSERT_EQ(f.recording->starts, 1);

    const int rate = f.format.sampleRate;
    const double from = double(std::max(c.start < 0 ? c.from : c.start, 1) - 1) / kFps;
    const auto span = int64_t(std::llround((3.0 - from) * rate));
    const std::vector<uint8_t> heard = f.recording->play(0);
    const auto frames = int64_t(heard.size() / f.format.bytesPerFrame());
    EXPECT_GE(frames, span);
    EXPECT_LE(frames, span + 2 * int64_t(kBlock));

    const fixtures::ReferenceSound ref = fixtures::referenceSound(f.dir.file("sound.avi"), rate, 2, "flt");
    const std::vector<uint8_t> first(heard.begin(), heard.begin() + long(std::min<size_t>(heard.size(), size_t(rate) * 8)));
    EXPECT_LT(relativeError(first, ref, std::llround(from * rate), c.exact ? 0 : rate / 1000), c.exact ? 1e-6 : 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, Spans,
    testing::Values(SpanCase{"PcmFromTheStart", sound("pcm_s16le", 44100, 2), 1, true},
                    SpanCase{"PcmFromTheMiddle", sound("pcm_s16le", 44100, 1), 31, true},
                    SpanCase{"Mp3ResampledFromTheMiddle", sound("libmp3lame", 44100, 2, true), 40, false},
                    SpanCase{"AacResampledFromPositionZero", sound("aac", 32000, 2), 0, false},
                    SpanCase{"PcmRewoundFromTheEnd", sound("pcm_s16le", 48000, 2), 75, true, 0}),
    [](const testing::TestParamInfo<SpanCase>& c) { return std::string(c.param.name); });

enum class Ending { Stop, Seek, CloseWindow, OpenAnother, Destroy };

struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Endings : public testing::TestWithParam<EndingCase> {};

// However a play ends, once the request returns the port takes nothing more.
TEST_P(Endings, LeaveThePortSilentAtOnce)
{
    auto f = std::make_unique<SoundPlayer>();
    const std::string path = f->clip(pictures(100), sound("pcm_s16le", 48000, 2));
    f->open(path);
    f->player.Seek(10);
    f->player.Play();
    std::shared_ptr<Recording> recording = f->recording;
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording->frames() > 4800; }, mediaplayer_test::kPatience));
    switch (GetParam().ending) {
    case Ending::Stop: f->player.Stop(); break;
    case Ending::Seek: f->player.Seek(50); break;
    case Ending::CloseWindow: f->player.device().videoWindow()->close(); break;
    case Ending::OpenAnother: f->open(f->clip(pictures(10), sound("pcm_s16le", 48000, 2), "another.avi")); break;
    case Ending::Destroy: f.reset(); break;
    }
    const size_t taken = recording->frames();
    QTest::qWait(100);
    EXPECT_EQ(recording->frames(), taken);
    EXPECT_EQ(recording->starts, 1);
    if (f) {
        EXPECT_EQ(f->player.Mode(), MediaMode::Stopped);
    }
}

INSTANTIATE_TEST_SUITE_P(Plays, Endings,
                         testing::Values(EndingCase{"Stop", Ending::Stop}, EndingCase{"Seek", Ending::Seek},
                                         EndingCase{"WindowClosed", Ending::CloseWindow},
                                         EndingCase{"AnotherFileOpened", Ending::OpenAnother},
                                         EndingCase{"PlayerDestroyed", Ending::Destroy}),
                         [](const testing::TestParamInfo<EndingCase>& c) { return std::string(c.param.name); });

// Ports that cannot play a file's sound as they should.
enum class Fault { NoServer, WontStart, FailsMidway, StandsStill };

class FaultyPort : public media::AudioPort {
public:
    explicit FaultyPort(Fault fault) : fault_(fault) {}
    PcmFormat format() const override { return {48000, 2, SampleType::Float}; }
    bool start(Pull) override
    {
        started_ = std::chrono::steady_clock::now();
        return fault_ != Fault::WontStart;
    }
    void stop() override {}
    std::optional<int64_t> framesPlayed() const override
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
        if (ms.count() < 300) return ms.count() * 48;
        if (fault_ == Fault::FailsMidway) return std::nullopt;
        return fault_ == Fault::StandsStill ? 300 * 48 : ms.count() * 48;
    }

private:
    Fault fault_;
    std::chrono::steady_clock::time_point started_;
};

struct FaultCase {
    const char* name;
    Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public testing::TestWithParam<FaultCase> {};

QStringList* messages = nullptr;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (messages) messages->append(message);
}

// Without a sound server (the tests' own leads nowhere), or with a port that
// fails, the pictures of a file with sound play to the end by the steady
// clock, and nothing is said of it.
TEST_P(Faults, LeaveThePicturesPlayingSilently)
{
    mediaplayer_test::PlayerFixture f;
    const Fault fault = GetParam().fault;
    if (fault != Fault::NoServer)
        f.player.device().setAudioPorts([fault](int) { return std::make_unique<FaultyPort>(fault); });
    const std::string path = f.dir.file("sound.avi");
    fixtures::writeAviWithSound(path, pictures(20), sound("pcm_s16le", 48000, 2));
    QStringList said;
    messages = &said;
    const QtMessageHandler before = qInstallMessageHandler(keepMessage);
    f.open(path);
    f.player.Play();
    const bool stopped = f.waitForStop();
    qInstallMessageHandler(before);
    messages = nullptr;
    ASSERT_TRUE(stopped);
    EXPECT_EQ(f.player.Position(), 20);
    EXPECT_EQ(f.player.device().videoWindow()->frame(), 19);
    EXPECT_TRUE(said.isEmpty()) << said.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ports, Faults,
                         testing::Values(FaultCase{"NoSoundServer", Fault::NoServer},
                                         FaultCase{"PortWillNotStart", Fault::WontStart},
                                         FaultCase{"PortFailsInThePlay", Fault::FailsMidway},
                                         FaultCase{"PortStandsStill", Fault::StandsStill}),
                         [](const testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });

// A conversion run moves the player from frame to frame and never plays.
TEST(SoundPlayer, SeeksAloneMakeNoSound)
{
    SoundPlayer f;
    f.open(f.clip(pictures(30), sound("pcm_s16le", 48000, 2)));
    f.player.Play();
    f.player.Stop();
    const int starts = f.recording->starts;
    for (int32_t p = 1; p <= 30; ++p) f.player.Seek(p);
    QTest::qWait(50);
    EXPECT_EQ(f.recording->starts, starts);
}

// The position follows the frame on show, which is the frame the preview
// shows at the same track bar position; a play starts with it.
TEST(SoundPlayer, ThePositionFollowsTheFrameOnShow)
{
    SoundPlayer f;
    f.open(f.clip(pictures(40), sound("pcm_s16le", 48000, 2)));
    f.player.Seek(20);
    f.player.Play();
    media::VideoWindow* window = f.player.device().videoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame() >= 19; }, mediaplayer_test::kPatience));
    EXPECT_EQ(window->frame(), 19);
    for (int i = 0; i < 20 && f.player.Mode() == MediaMode::Playing; ++i) {
        QTest::qWait(15);
        const int32_t position = f.player.Position();
        const int32_t shown = window->frame();
        EXPECT_LE(std::abs(position - 1 - shown), 1) << position << " " << shown;
    }
    f.player.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.player.Position() - 1, window->frame());
}

}  // namespace
