// The sound of a file's first audio stream against FFmpeg's own decode of it.
#include "platform/decoder/sound/audio_source.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/sound_fit.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/fixtures/recordings.h"
#include "tests/support/fixtures/reference_sound.h"
#include "tests/support/fixtures/sound_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

using decoder::AudioSource;
using decoder::AviFile;
using decoder::PcmFormat;
using decoder::SampleType;
using fixtures::Signal;
using fixtures::SoundSpec;
using sound_test::Fit;
using sound_test::expectFits;
using sound_test::fit;
using sound_test::sampleAt;

namespace {

// Each caller gets its own copy of the spec, so a test may change a field afterwards, as the index
// flag is below, without touching the other cases.
fixtures::FixtureSpec pictures(int frames = 60)
{
    fixtures::FixtureSpec spec;
    spec.codec = fixtures::Codec::Mjpeg;
    spec.width = 32;
    spec.height = 24;
    spec.frames = frames;
    return spec;
}

// A bit rate of 0 is handed on as it is; the PCM, ADPCM and mp3_vbr cases below rely on that
// default.
SoundSpec sound(const char* encoder, int rate, int channels, int64_t bitRate = 0)
{
    return fixtures::soundSpec(encoder, rate, channels, bitRate);
}

// One parameter of the Sounds tests: what to write, and how strictly the decode of it is judged.
struct SoundCase {
    const char* name;
    SoundSpec sound;
    // Decoders that keep a random state (AC-3's dither, AAC's noise
    // substitution, MP2's rounding) give other values after a seek than
    // decoding from the start does, within their own noise.
    bool exact = true;
    // Copied into the video spec before the file is written; false in the mp3_without_index case
    // alone.
    bool index = true;
};

// GoogleTest finds this by argument lookup and prints the name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// Nine plain encoder cases come first, then variants with a changed layout, index or muxer. The
// names end up in the test names, so each must be unique and hold just letters, digits and
// underscores.
std::vector<SoundCase> soundCases()
{
    std::vector<SoundCase> out{
        {"pcm16_stereo", sound("pcm_s16le", 44100, 2)},
        {"pcm8_mono", sound("pcm_u8", 8000, 1)},
        {"adpcm_ms", sound("adpcm_ms", 22050, 2)},
        {"adpcm_ima", sound("adpcm_ima_wav", 22050, 1)},
        {"mp3_cbr", sound("libmp3lame", 44100, 2, 128000)},
        {"mp3_vbr", sound("libmp3lame", 44100, 2)},
        {"mp2", sound("mp2", 48000, 2, 192000), false},
        {"ac3", sound("ac3", 48000, 2, 192000), false},
        {"aac", sound("aac", 48000, 2, 128000), false},
    };
    // Picks mp3_vbr by its place, the sixth entry counted from 0. An entry inserted before it
    // would give the variable rate to another case, so new ones belong after it.
    out[5].sound.variableBitRate = true;
    SoundCase first{"pcm_first_long_preload", sound("pcm_s16le", 32000, 2)};
    first.sound.streamFirst = true;
    first.sound.preload = 1.0;
    out.push_back(first);
    SoundCase noIndex{"mp3_without_index", sound("libmp3lame", 44100, 1, 64000)};
    noIndex.index = false;
    out.push_back(noIndex);
    for (const char* encoder : {"pcm_s16le", "libmp3lame"}) {
        // The first letter of the encoder chooses the name: 'p' for pcm_s16le, otherwise MP3. The
        // bit rate is passed for both.
        SoundCase muxed{encoder[0] == 'p' ? "pcm_by_ffmpeg" : "mp3_by_ffmpeg", sound(encoder, 44100, 2, 128000)};
        muxed.sound.ffmpegMuxer = true;
        out.push_back(muxed);
    }
    return out;
}

class Sounds : public testing::TestWithParam<SoundCase> {
protected:
    // GoogleTest builds a new fixture object for each test, so the fixed file name in write() does
    // not clash between tests. Within one test, a second write() goes to the same path as the
    // first.
    testing_support::TempDir dir_;

    std::string write(const fixtures::FixtureSpec& video, const SoundSpec& s)
    {
        const std::string path = dir_.file("sound.avi");
        fixtures::writeAviWithSound(path, video, s);
        return path;
    }
};

// Seeks before it reads, so the result does not depend on what was read earlier, and leaves the
// source `frames` frames past the seek target. The buffer follows the source's output format: 100
// frames of 16-bit stereo take 400 bytes.
std::vector<uint8_t> readFrom(AudioSource& source, double seconds, size_t frames)
{
    std::vector<uint8_t> out(frames * source.format().bytesPerFrame());
    source.seek(seconds);
    source.read(out.data(), frames);
    return out;
}

TEST_P(Sounds, AnySpanEqualsFfmpegsDecodeAndThePicturesStayTheSame)
{
    fixtures::FixtureSpec video = pictures();
    video.index = GetParam().index;
    const std::string path = write(video, GetParam().sound);
    const int rate = GetParam().sound.sampleRate;
    // Two channels of 16 bits, the same layout the AudioSource is asked for below. Mono files are
    // therefore compared after both sides have turned them into stereo.
    const fixtures::ReferenceSound ref = fixtures::referenceSound(path, rate, 2, "s16");
    // The reference must be longer than one second, or the comparisons below would have little to
    // compare with.
    ASSERT_GT(ref.frames(), size_t(rate));
    EXPECT_NEAR(ref.start, 0, 1e-9);

    auto file = std::make_shared<const AviFile>(path);
    ASSERT_TRUE(file->audio());
    AudioSource source(file, PcmFormat{rate, 2, SampleType::Int16});
    EXPECT_EQ(source.info().sampleRate, rate);
    // info() tells of the sound in the file, not of the output: pcm8_mono must report 1 channel
    // here although it is read as 2.
    EXPECT_EQ(source.info().channels, GetParam().sound.channels);
    // Three tenths of a second: 13230 frames at 44100 Hz, 2400 at 8000 Hz.
    const size_t span = size_t(rate) * 3 / 10;
    // Where a header's rates are rounded (bytes per second of ADPCM, frames of
    // 417 and 418 bytes in MP3), its time line and the count of decoded samples
    // part by a few samples.
    const int64_t maxShift = rate / 1000;
    // No span starts where the one before it ended, so each needs a real seek, and the last one
    // goes back from 2.4 s to 0.04 s.
    for (double t : {0.0, 0.52, 1.3, 2.1, 0.04}) {
        const int64_t at = std::llround(t * rate);
        const Fit f = fit(readFrom(source, t, span), ref, at, maxShift);
        expectFits(f, t, maxShift, GetParam().exact);
        // The position counts output frames from the start of the time line. At 44100 Hz, a seek
        // to 0.52 s gives 22932, and reading 13230 frames leaves it at 36162.
        EXPECT_EQ(source.position(), at + int64_t(span));
    }

    // The sound's chunks are no pictures.
    decoder::VideoSource pictures(file);
    // The same AviFile serves sound and pictures. The frame count shows that no sound chunk was
    // taken for a picture, and the samples from the start, middle and end show that none was
    // displaced.
    const fixtures::ReferenceFrames frames = fixtures::referenceDecode(path, {}, video.frames);
    ASSERT_EQ(pictures.info().frameCount, video.frames);
    for (int n : {0, 1, 30, video.frames - 1}) {
        auto picture = pictures.frame(n);
        ASSERT_TRUE(picture) << n;
        // Compares whole rows of `stride` bytes, so padding and total size have to agree with the
        // reference as well.
        EXPECT_EQ(std::vector<uint8_t>(picture->bits(), picture->bits() + picture->stride() * size_t(picture->height())),
                  frames.frames[size_t(n)])
            << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, Sounds, testing::ValuesIn(soundCases()),
                         [](const testing::TestParamInfo<SoundCase>& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// Borrows the directory and write() from Sounds. These tests are TEST_F and have no parameter, so
// GetParam() must not be called in them.
class Placement : public Sounds {};

TEST_F(Placement, ASoundThatStartsLaterIsSilentUntilItsStart)
{
    SoundSpec s = sound("pcm_s16le", 16000, 1);
    s.signal = Signal::ToneFrom;
    s.start = 8000;  // blocks of one sample: half a second
    auto file = std::make_shared<const AviFile>(write(pictures(), s));
    AudioSource source(file, PcmFormat{16000, 1, SampleType::Int16});
    // The read covers 0.25 s to 0.75 s, and the sound starts at 0.5 s. That puts its first sample
    // at index 8000 - 4000 = 4000 of the buffer.
    const std::vector<uint8_t> pcm = readFrom(source, 0.25, 8000);
    // Stays -1 if the whole span is silent, which then fails the check below.
    int64_t onset = -1;
    for (int64_t i = 0; i < 8000 && onset < 0; ++i)
        if (sampleAt(pcm, i) != 0) onset = i;
    EXPECT_EQ(onset, 4001);  // the tone's first sample is 0, its second the first one heard
}

TEST_F(Placement, ADamagedStretchShiftsNothingAfterIt)
{
    SoundSpec clean = sound("libmp3lame", 44100, 2, 128000);
    // The reference comes from the undamaged file and has to be decoded now, because the write()
    // of the damaged file below uses the same path.
    const fixtures::ReferenceSound ref = fixtures::referenceSound(write(pictures(), clean), 44100, 2, "s16");
    SoundSpec damaged = clean;
    damaged.damaged = {10, 11, 12, 20};
    auto file = std::make_shared<const AviFile>(write(pictures(), damaged));
    AudioSource source(file, PcmFormat{44100, 2, SampleType::Int16});
    // Two seconds at 4 bytes a frame, two channels of 16 bits each.
    std::vector<uint8_t> all(size_t(44100) * 4 * 2);
    source.read(all.data(), size_t(44100) * 2);  // through the damage, from the start
    std::vector<uint8_t> after(size_t(44100) * 4 / 2);
    // Goes back from 2.0 s, where the long read ended, and takes half a second: 88200 bytes, or
    // 22050 frames. This tests a seek past the damage, whereas the long read tests decoding
    // through it.
    source.seek(1.2);
    source.read(after.data(), after.size() / 4);
    // The search may shift by 44 frames, about a millisecond at 44100 Hz, the same allowance as in
    // the Sounds test.
    const Fit f = fit(after, ref, std::llround(1.2 * 44100), 44);
    EXPECT_LE(std::abs(f.shift), 44);
    EXPECT_EQ(f.differing, 0u);
    // The decoder settles a few frames after the damage; from then on nothing has moved.
    const Fit through = fit(std::vector<uint8_t>(all.begin() + 4410 * 11 * 4, all.begin() + 4410 * 16 * 4), ref, 4410 * 11, 44);
    // The slice runs from 1.1 s to 1.6 s of the long read: 4410 frames are a tenth of a second,
    // and the factor 4 turns frames into bytes.
    EXPECT_LE(std::abs(through.shift), 44);
    EXPECT_EQ(through.differing, 0u);
}

TEST_F(Placement, AnotherRateIsResampledOnTheSameTimeLine)
{
    SoundSpec s = sound("pcm_s16le", 44100, 1);
    s.signal = Signal::Low;
    const std::string path = write(pictures(), s);
    const fixtures::ReferenceSound ref = fixtures::referenceSound(path, 48000, 2, "s16");
    AudioSource source(std::make_shared<const AviFile>(path), PcmFormat{48000, 2, SampleType::Int16});
    for (double t : {0.0, 0.7, 1.9}) {
        // 9600 frames are 0.2 s at the output rate, and 0.7 s becomes frame 33600. Time is counted
        // at 48000 Hz here, not at the file's 44100 Hz.
        const Fit f = fit(readFrom(source, t, 9600), ref, std::llround(t * 48000), 48);
        EXPECT_LE(std::abs(f.shift), 1) << t;
        // Resampled values are held to an error below one percent instead of to equality, while
        // the shift may be one frame at most.
        EXPECT_LT(f.relativeError, 0.01) << t;
    }
}

TEST(NoSound, IsRefusedAsNoAudio)
{
    testing_support::TempDir dir;
    const std::string silent = dir.file("silent.avi");
    fixtures::writeAvi(silent, pictures());
    EXPECT_THROW(AudioSource(std::make_shared<const AviFile>(silent), PcmFormat{}), decoder::NoAudioError);

    // A format tag that no decoder knows: the sound's strf is the file's last.
    std::vector<uint8_t> bytes = fixtures::makeAviWithSound(pictures(), sound("pcm_s16le", 8000, 1));
    const char strf[] = "strf";
    // The search is for the last match because the pictures have a strf of their own. Adding 8
    // skips the four letters and the four-byte size, so the two writes below replace the
    // little-endian format tag with 0x1234.
    auto format = std::find_end(bytes.begin(), bytes.end(), strf, strf + 4) + 8;
    format[0] = 0x34;
    format[1] = 0x12;
    const std::string unknown = dir.file("unknown.avi");
    fixtures::writeFile(unknown, bytes);
    EXPECT_THROW(AudioSource(std::make_shared<const AviFile>(unknown), PcmFormat{}), decoder::NoAudioError);
}

}  // namespace

namespace {

class KilledRecording : public testing::TestWithParam<fixtures::Writer> {};

// A recording cut off in the middle keeps every sound chunk that made it to
// disk whole, and plays them as the finished file does.
TEST_P(KilledRecording, KeepsTheSoundThatMadeItToDisk)
{
    const fixtures::Recording r =
        fixtures::Record(GetParam(), fixtures::makeLayoutWithSound(pictures(50), sound("pcm_s16le", 16000, 1)));
    // The cut falls at the header of picture 30, counted from 0, so that picture and whatever
    // follows it are lost.
    const uint64_t cutAt = r.video[30].header;
    testing_support::TempDir dir;
    const std::string finished = dir.file("finished.avi"), killed = dir.file("killed.avi");
    fixtures::writeFile(finished, r.finished);
    fixtures::writeFile(killed, fixtures::KilledAt(r, cutAt));

    const auto whole = std::make_shared<const AviFile>(finished);
    const auto cut = std::make_shared<const AviFile>(killed);
    ASSERT_TRUE(whole->audio() && cut->audio());
    std::vector<uint64_t> onDisk, kept;
    // A chunk counts as whole if its last byte lies before the cut; one that ends exactly at the
    // cut is kept. Offsets can be compared across both files because the cut one is expected to
    // keep the same layout up to there.
    for (const decoder::ChunkRef& c : whole->audio()->chunks)
        if (c.offset + c.size <= cutAt) onDisk.push_back(c.offset);
    for (const decoder::ChunkRef& c : cut->audio()->chunks) kept.push_back(c.offset);
    // Two empty lists would be equal too, so the comparison means something only when some sound
    // came before the cut.
    ASSERT_FALSE(onDisk.empty());
    EXPECT_EQ(kept, onDisk);

    AudioSource fromWhole(whole, PcmFormat{16000, 1, SampleType::Int16});
    AudioSource fromCut(cut, PcmFormat{16000, 1, SampleType::Int16});
    EXPECT_EQ(readFrom(fromCut, 0.2, 8000), readFrom(fromWhole, 0.2, 8000));
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledRecording,
                         // OpenCV's writer records no sound.
                         testing::Values(fixtures::Writer::GstAvimux, fixtures::Writer::Reserving),
                         [](const testing::TestParamInfo<fixtures::Writer>& c) {
                             return std::string(fixtures::WriterName(c.param));
                         });

}  // namespace
