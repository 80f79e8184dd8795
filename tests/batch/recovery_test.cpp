// Recordings that were cut off convert with every frame that made it to disk,
// into the same files the finished recording gives; damaged frames are told
// apart from the rest.
#include "platform/decoder/container/avi_file.h"
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/platform/decoder/damage_support.h"
#include "tests/support/fixtures/damage.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/recordings.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using fixtures::Recording;
using fixtures::Writer;
using testing::ElementsAre;
using testing::StartsWith;

// The parameter is the writer whose recording is cut, so one test body covers the three writers
// instantiated below.
class KilledBatch : public testing::TestWithParam<Writer> {};

TEST_P(KilledBatch, WritesEveryCompleteFrameAsTheFinishedFileDoes)
{
    const Recording r = fixtures::Record(GetParam(), fixtures::CameraLayout(16), 1 << 20);
    testing_support::TempDir videos, killedFrames, finishedFrames, scratch;
    // Halfway between the header and the end of video[9], so chunks 0 to 8 are whole and exactly
    // nine frames can be recovered. With a header at 1000 and an end at 1400 the cut would fall at
    // 1200.
    const uint64_t cut = (r.video[9].header + r.video[9].end) / 2;  // inside the tenth chunk
    fixtures::writeFile(videos.file("rec.avi"), fixtures::KilledAt(r, cut));
    fixtures::writeFile(videos.file("finished.avi"), r.finished);

    const Finished info = RunBatch({"--info", videos.file("rec.avi")}, scratch.path().string());
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_THAT(info.out, StartsWith("frames: 9\nnote: recovered 9 frames from an incomplete file (the header claims 0)\n"));

    const Finished killed = RunBatch({videos.file("rec.avi"), killedFrames.path().string()}, scratch.path().string());
    // A conversion of a cut file counts as a success, and the summary is the only line on the
    // error stream; the recovery note is expected from --info, on standard output.
    ASSERT_EQ(killed.exitCode, 0) << killed.err;
    EXPECT_THAT(killed.errLines(), ElementsAre(StartsWith("avi2orv-batch: 9 files written in ")));
    // The finished recording holds 16 frames, so --out 9 ends this run at the last frame the cut
    // file still has.
    const Finished finished =
        RunBatch({"--out", "9", videos.file("finished.avi"), finishedFrames.path().string()}, scratch.path().string());
    ASSERT_EQ(finished.exitCode, 0) << finished.err;

    std::vector<std::string> names = FileNames(killedFrames.path());
    // Without this check an empty folder would skip the loop and pass.
    ASSERT_EQ(names.size(), 9u);
    for (std::string& name : names) {
        // Dropping the three letters of "rec" leaves the number and extension, which are then
        // looked up behind "finished".
        const fs::path twin = finishedFrames.path() / ("finished" + name.substr(3));
        EXPECT_TRUE(ReadBytes(killedFrames.path() / name) == ReadBytes(twin)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledBatch, testing::Values(Writer::OpenCv, Writer::GstAvimux, Writer::Reserving),
                         [](const auto& p) { return std::string(fixtures::WriterName(p.param)); });

// Several damaged pictures: by default the run stops at the first, with
// --keep-going every other frame is written and the damaged ones are listed.
TEST(DamagedBatch, KeepGoingWritesTheRestAndListsTheDamagedFrames)
{
    fixtures::AviLayout layout = fixtures::CameraLayout(12);
    // Chunks count from 0 and frames from 1, so 3, 4, 5 and 9 damage frames 4 to 6 and 10. Only
    // the bytes change: every chunk keeps its size.
    for (int chunk : {3, 4, 5, 9}) std::fill(layout.chunks[size_t(chunk)].data.begin(), layout.chunks[size_t(chunk)].data.end(), uint8_t(7));
    testing_support::TempDir videos, frames, stopped, scratch;
    fixtures::writeFile(videos.file("cam.avi"), fixtures::writeAvi(layout));

    const Finished kept = RunBatch({"--keep-going", "--plain-numbering", videos.file("cam.avi"), frames.path().string()},
                                   scratch.path().string());
    EXPECT_EQ(kept.exitCode, 1);
    // Neighbouring damaged frames are joined into a range, and 12 - 4 leaves 8 files. The exit
    // code is 1 although the run went to the end.
    EXPECT_THAT(kept.errLines(), ElementsAre("avi2orv-batch: 4 frames cannot be decoded: 4-6, 10",
                                             StartsWith("avi2orv-batch: 8 of 12 files written in ")));
    // Each file keeps the number of its own frame, so the damaged ones leave gaps instead of
    // shifting later names.
    EXPECT_EQ(FileNames(frames.path()),
              (std::vector<std::string>{"cam00001.jpg", "cam00002.jpg", "cam00003.jpg", "cam00007.jpg", "cam00008.jpg",
                                        "cam00009.jpg", "cam00011.jpg", "cam00012.jpg"}));

    const Finished stop = RunBatch({"--plain-numbering", videos.file("cam.avi"), stopped.path().string()},
                                   scratch.path().string());
    EXPECT_EQ(stop.exitCode, 1);
    // Frames 1 to 3 are written before the stop at frame 4 and stay on disk; the total still
    // counts all 12.
    EXPECT_THAT(stop.errLines(), ElementsAre("avi2orv-batch: Frame 4 cannot be decoded.",
                                             StartsWith("avi2orv-batch: 3 of 12 files written in ")));
    EXPECT_EQ(FileNames(stopped.path()), (std::vector<std::string>{"cam00001.jpg", "cam00002.jpg", "cam00003.jpg"}));
}

// A run over the file as cam.avi, every frame asked for, and the stills it wrote.
struct Stills {
    Finished run;
    std::map<std::string, std::vector<uint8_t>> files;
};

Stills convert(const std::vector<uint8_t>& avi)
{
    testing_support::TempDir videos, frames, scratch;
    fixtures::writeFile(videos.file("cam.avi"), avi);
    Stills s;
    s.run = RunBatch({"--keep-going", "--plain-numbering", videos.file("cam.avi"), frames.path().string()},
                     scratch.path().string());
    for (const std::string& name : FileNames(frames.path())) s.files[name] = ReadBytes(frames.path() / name);
    return s;
}

// An index entry that points into the middle of another chunk once gave that
// chunk's bytes as the frame's picture, and the run succeeded: now the frame
// is the one its chunk holds, as in the intact file.
TEST(DamagedBatch, AnIndexEntryIntoAnotherChunkWritesItsOwnFrame)
{
    const std::vector<uint8_t> intact =
        fixtures::makeAvi({.codec = fixtures::Codec::Bgr24, .width = 24, .height = 16, .frames = 12});
    const Stills whole = convert(intact), damaged = convert(fixtures::damaged(intact, 5, fixtures::Damage::IntoAnother));
    ASSERT_EQ(whole.run.exitCode, 0) << whole.run.err;
    EXPECT_EQ(damaged.run.exitCode, 0) << damaged.run.err;
    EXPECT_EQ(damaged.files.size(), 12u);
    EXPECT_TRUE(damaged.files == whole.files);
}

// An anchor lost in a long group of pictures once moved the intact frame
// before it three places on, and the run succeeded: now the lost anchor's
// frame and the B-frames that need it are told as frames that cannot be
// decoded, and every other still is the intact file's.
TEST(DamagedBatch, ALostAnchorCostsOnlyTheFramesThatNeedIt)
{
    const fixtures::FixtureSpec spec{.codec = fixtures::Codec::Mpeg4, .frames = 60, .gop = 50, .bframes = 2};
    const std::vector<uint8_t> intact = fixtures::makeAvi(spec);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("intact.avi"), intact);
    const std::vector<decoder::ChunkRef> chunks = decoder::AviFile(dir.file("intact.avi")).video()->chunks;
    int key = 1;
    while (!chunks[size_t(key)].keyframe) ++key;
    int anchor = key - 1;  // the last before the second keyframe
    for (;; --anchor) {
        std::vector<uint8_t> data(chunks[size_t(anchor)].size);
        std::copy_n(intact.begin() + long(chunks[size_t(anchor)].offset), data.size(), data.begin());
        if (damage_test::isReference(data, fixtures::Codec::Mpeg4)) break;
    }
    const Stills whole = convert(intact), damaged = convert(fixtures::damaged(intact, anchor, fixtures::Damage::Zeroed));
    ASSERT_EQ(whole.run.exitCode, 0) << whole.run.err;
    EXPECT_EQ(damaged.run.exitCode, 1);
    // The B-frames after it in the file are shown before it: frames anchor + 1
    // to the keyframe's, counted from 1.
    const int lost = key - anchor;
    EXPECT_THAT(damaged.run.errLines(),
                ElementsAre("avi2orv-batch: " + std::to_string(lost) + " frames cannot be decoded: " +
                                std::to_string(anchor + 1) + "-" + std::to_string(key),
                            StartsWith("avi2orv-batch: " + std::to_string(60 - lost) + " of 60 files written in ")));
    for (const auto& [name, bytes] : damaged.files) EXPECT_TRUE(bytes == whole.files.at(name)) << name;
}

TEST(DamagedBatch, InfoOfAFileWithoutFramesSaysSoAndSucceeds)
{
    testing_support::TempDir scratch;
    const Finished info = RunBatch({"--info", TestClips().empty}, scratch.path().string());
    // Finding no frames is an answer here and not an error, hence exit code 0.
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_THAT(info.out, StartsWith("frames: 0\nnote: recovered 0 frames from an incomplete file (the header claims 0)\n"));
}

}  // namespace
}  // namespace batch_test
