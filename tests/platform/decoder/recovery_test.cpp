// Recordings that were cut off or damaged: every chunk the file holds whole is
// a frame, equal to the same frame of the file the writer would have finished.
#include "platform/decoder/video_source.h"
#include "tests/support/fixtures/byte_out.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/recordings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

using decoder::AviFile;
using decoder::VideoSource;
using fixtures::Codec;
using fixtures::Recording;
using fixtures::Writer;

namespace {

using Picture = std::optional<std::vector<uint8_t>>;

// The frames of a file front to back, as packed bitmaps; none where a frame
// cannot be decoded.
std::vector<Picture> framesOf(const std::string& path)
{
    VideoSource source(std::make_shared<AviFile>(path));
    std::vector<Picture> out;
    for (int32_t n = 0; n < source.info().frameCount; ++n) {
        auto image = source.frame(n);
        out.push_back(image ? Picture(std::vector<uint8_t>(image->packed(), image->packed() + image->packedSize()))
                            : std::nullopt);
    }
    return out;
}

fixtures::AviLayout mjpegLayout(int frames)
{
    fixtures::FixtureSpec spec;
    spec.codec = Codec::Mjpeg;
    spec.frames = frames;
    spec.width = 48;
    spec.height = 32;
    return fixtures::makeLayout(spec);
}

// PCM audio after every video chunk, as a camera with a microphone records.
fixtures::AviLayout withAudio(fixtures::AviLayout layout)
{
    layout.streams.push_back({"auds", 0, 1, 8000, 0, 2, {1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 0, 0}, "wb"});
    std::vector<fixtures::AviChunk> chunks;
    for (const fixtures::AviChunk& c : layout.chunks) {
        chunks.push_back(c);
        chunks.push_back({1, std::vector<uint8_t>(321, 0x11), true});
    }
    layout.chunks = std::move(chunks);
    return layout;
}

fixtures::AviLayout h264Layout()
{
    fixtures::FixtureSpec spec;
    spec.codec = Codec::H264;
    spec.frames = 40;
    spec.gop = 12;
    spec.bframes = 2;
    return fixtures::makeLayout(spec);
}

const Recording& recording(Writer writer, int kind)
{
    static std::map<std::pair<Writer, int>, Recording> made;
    auto key = std::make_pair(writer, kind);
    if (!made.count(key)) {
        fixtures::AviLayout layout = kind == 0 ? mjpegLayout(12) : kind == 1 ? withAudio(mjpegLayout(12)) : h264Layout();
        made.emplace(key, fixtures::Record(writer, layout, 1 << 20));
    }
    return made.at(key);
}

// Where the writer is killed, in bytes written.
struct Cut {
    const char* name;
    std::function<uint64_t(const Recording&)> at;
};

const Cut kCuts[] = {
    {"in_the_header", [](const Recording& r) { return r.video.front().header - 20; }},
    {"before_the_first_chunk", [](const Recording& r) { return r.video.front().header; }},
    {"between_chunks", [](const Recording& r) { return r.video[5].header; }},
    {"inside_a_chunk_id", [](const Recording& r) { return r.video[5].header + 2; }},
    {"inside_a_chunk_size", [](const Recording& r) { return r.video[5].header + 6; }},
    {"after_a_chunk_header", [](const Recording& r) { return r.video[5].header + 8; }},
    {"inside_chunk_data", [](const Recording& r) { return (r.video[7].header + r.video[7].end) / 2; }},
    {"after_the_last_chunk", [](const Recording& r) { return r.indexAt; }},
    {"inside_the_index", [](const Recording& r) { return r.indexAt + 8 + 16 * 3 + 5; }},
    {"before_the_sizes", [](const Recording& r) { return uint64_t(r.finished.size()); }},
};

struct KillCase {
    Writer writer;
    int kind;  // 0: MJPEG, 1: MJPEG with audio, 2: H.264 with B-frames
    Cut cut;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.cut.name; }

std::vector<KillCase> killCases()
{
    std::vector<KillCase> out;
    for (Writer w : {Writer::OpenCv, Writer::GstAvimux, Writer::Reserving})
        for (const Cut& c : kCuts) out.push_back({w, 0, c});
    for (const Cut& c : kCuts) out.push_back({Writer::GstAvimux, 1, c});
    for (const Cut& c : kCuts) out.push_back({Writer::Reserving, 2, c});
    return out;
}

class KilledRecording : public testing::TestWithParam<KillCase> {};

TEST_P(KilledRecording, HasEveryCompleteChunkAsTheFinishedFilesFrame)
{
    const KillCase& c = GetParam();
    const Recording& r = recording(c.writer, c.kind);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("finished.avi"), r.finished);
    const uint64_t cut = c.cut.at(r);
    fixtures::writeFile(dir.file("killed.avi"), fixtures::KilledAt(r, cut));

    auto file = std::make_shared<AviFile>(dir.file("killed.avi"));
    ASSERT_TRUE(file->video());
    EXPECT_TRUE(file->video()->recovered);
    EXPECT_EQ(file->video()->claimedLength, 0u);
    const int complete = fixtures::CompleteChunks(r, cut);
    VideoSource source(file);
    ASSERT_EQ(source.info().frameCount, complete);

    const std::vector<Picture> finished = framesOf(dir.file("finished.avi"));
    const std::vector<Picture> killed = framesOf(dir.file("killed.avi"));
    for (int n = 0; n < complete; ++n) {
        ASSERT_TRUE(killed[size_t(n)].has_value()) << "frame " << n;
        EXPECT_TRUE(killed[size_t(n)] == finished[size_t(n)]) << "frame " << n;
    }
}

std::string killName(const testing::TestParamInfo<KillCase>& info)
{
    static const char* const kinds[] = {"mjpeg", "mjpeg_audio", "h264"};
    return std::string(fixtures::WriterName(info.param.writer)) + "_" + kinds[info.param.kind] + "_" + info.param.cut.name;
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledRecording, testing::ValuesIn(killCases()), killName);

// Damage done to a finished file: what the index and the header still say is
// used, the rest is found.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const Recording&)> apply;
    bool recovered;
};

void put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

const Damage kDamages[] = {
    {"riff_size_0", [](auto& b, const Recording&) { put32(b, 4, 0); }, false},
    {"riff_size_past_the_end", [](auto& b, const Recording&) { put32(b, 4, 0xffffffffu); }, false},
    {"movi_size_0", [](auto& b, const Recording& r) { put32(b, r.moviSize, 0); }, true},
    {"index_cut_off", [](auto& b, const Recording& r) { b.resize(r.indexAt + 8 + 16 * 4 + 3); }, true},
    {"index_lists_four_chunks", [](auto& b, const Recording& r) { put32(b, r.indexAt + 4, 16 * 4); }, true},
    {"index_zeroed_after_four", [](auto& b, const Recording& r) {
         std::fill(b.begin() + long(r.indexAt + 8 + 16 * 4), b.end(), 0);
     }, true},
    {"length_0", [](auto& b, const Recording& r) {
         for (uint64_t at : r.lengths) put32(b, at, 0);
     }, true},
    {"zero_tail_after_the_index", [](auto& b, const Recording&) {
         put32(b, 4, 0xffffffffu);
         b.resize(b.size() + (1 << 20), 0);
     }, false},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, KeepsEveryFrameOfTheFinishedFile)
{
    const Recording& r = recording(Writer::OpenCv, 0);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("finished.avi"), r.finished);
    std::vector<uint8_t> bytes = r.finished;
    GetParam().apply(bytes, r);
    fixtures::writeFile(dir.file("damaged.avi"), bytes);

    auto file = std::make_shared<AviFile>(dir.file("damaged.avi"));
    ASSERT_TRUE(file->video());
    EXPECT_EQ(file->video()->recovered, GetParam().recovered);
    const std::vector<Picture> finished = framesOf(dir.file("finished.avi"));
    const std::vector<Picture> damaged = framesOf(dir.file("damaged.avi"));
    ASSERT_EQ(damaged.size(), finished.size());
    for (size_t n = 0; n < finished.size(); ++n) EXPECT_TRUE(damaged[n] && damaged[n] == finished[n]) << "frame " << n;
}

INSTANTIATE_TEST_SUITE_P(Finished, DamagedFile, testing::ValuesIn(kDamages),
                         [](const auto& p) { return std::string(p.param.name); });

// A recording stopped before its first frame and closed properly is an empty
// file, not a cut-off one: nothing is said to have been recovered from it.
TEST(FinishedRecording, WithoutFramesIsNotRecovered)
{
    for (Writer w : {Writer::OpenCv, Writer::GstAvimux, Writer::Reserving}) {
        testing_support::TempDir dir;
        fixtures::writeFile(dir.file("empty.avi"), fixtures::Record(w, fixtures::CameraLayout(0)).finished);
        auto file = std::make_shared<AviFile>(dir.file("empty.avi"));
        ASSERT_TRUE(file->video()) << fixtures::WriterName(w);
        EXPECT_FALSE(file->video()->recovered) << fixtures::WriterName(w);
        EXPECT_EQ(file->video()->length, 0u) << fixtures::WriterName(w);
    }
}

// A writer that leaves out the pad byte after chunks of odd size: a
// recording without an index has every frame all the same.
TEST(DamagedRecording, ChunksWithoutTheirPadBytesAreFramesAllTheSame)
{
    fixtures::FixtureSpec spec;
    spec.codec = Codec::Mjpeg;
    spec.frames = 12;
    spec.index = false;
    const std::vector<uint8_t> padded = fixtures::makeAvi(spec);
    std::vector<uint8_t> bytes;
    const size_t movi = size_t(std::search(padded.begin(), padded.end(), "movi", "movi" + 4) - padded.begin()) + 4;
    bytes.assign(padded.begin(), padded.begin() + long(movi));
    int odd = 0;
    for (size_t at = movi; at + 8 <= padded.size();) {
        const uint32_t size = fixtures::get32(padded, at + 4);
        bytes.insert(bytes.end(), padded.begin() + long(at), padded.begin() + long(at + 8 + size));
        odd += int(size & 1);
        at += 8 + size + (size & 1);
    }
    ASSERT_GT(odd, 0);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("padded.avi"), padded);
    fixtures::writeFile(dir.file("unpadded.avi"), bytes);
    const std::vector<Picture> expected = framesOf(dir.file("padded.avi"));
    const std::vector<Picture> got = framesOf(dir.file("unpadded.avi"));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t n = 0; n < got.size(); ++n) EXPECT_TRUE(got[n] && got[n] == expected[n]) << "frame " << n;
}

// A chunk header overwritten in a recording without an index: the scan finds
// the next chunk, and only the damaged one is missing.
TEST(DamagedRecording, ADamagedChunkHeaderLosesOnlyItsChunk)
{
    const Recording& r = recording(Writer::GstAvimux, 1);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("finished.avi"), r.finished);
    std::vector<uint8_t> bytes = fixtures::KilledAt(r, r.indexAt);
    for (size_t i = 0; i < 8; ++i) bytes[r.video[4].header + i] = uint8_t(0xa5 ^ i);
    fixtures::writeFile(dir.file("damaged.avi"), bytes);

    const std::vector<Picture> finished = framesOf(dir.file("finished.avi"));
    const std::vector<Picture> damaged = framesOf(dir.file("damaged.avi"));
    ASSERT_EQ(damaged.size(), finished.size() - 1);
    for (size_t n = 0; n < damaged.size(); ++n) EXPECT_TRUE(damaged[n] == finished[n < 4 ? n : n + 1]) << "frame " << n;
}

// Garbage where a chunk's picture should be: that frame cannot be decoded, the
// others can, and the stream keeps its length.
TEST(DamagedRecording, ACorruptPictureIsTheOnlyFrameMissing)
{
    for (bool indexed : {true, false}) {
        const Recording& r = recording(Writer::OpenCv, 0);
        testing_support::TempDir dir;
        fixtures::writeFile(dir.file("finished.avi"), r.finished);
        std::vector<uint8_t> bytes = indexed ? r.finished : fixtures::KilledAt(r, r.indexAt);
        for (uint64_t i = r.video[6].header + 8; i < r.video[6].end; ++i) bytes[i] = uint8_t(i * 37);
        fixtures::writeFile(dir.file("damaged.avi"), bytes);

        const std::vector<Picture> finished = framesOf(dir.file("finished.avi"));
        const std::vector<Picture> damaged = framesOf(dir.file("damaged.avi"));
        ASSERT_EQ(damaged.size(), finished.size()) << indexed;
        for (size_t n = 0; n < damaged.size(); ++n) {
            if (n == 6)
                EXPECT_FALSE(damaged[n].has_value()) << indexed;
            else
                EXPECT_TRUE(damaged[n] == finished[n]) << "frame " << n << (indexed ? " indexed" : "");
        }
    }
}

// An index entry that points past the end of the file is damaged: the
// chunk it lost is found between its neighbours, and where that chunk is gone
// too, its frame keeps its place and cannot be decoded. At the end of an
// index that was cut off the recorded data may end there, and the scan finds
// the chunk where the index lost it.
struct EntryPastTheEnd {
    const char* name;
    size_t entry;
    size_t indexEntriesKept;  // the index cut after so many entries; 0: whole
    bool chunkGone;           // the chunk renamed JUNK as well
    bool frameLost;
};

void PrintTo(const EntryPastTheEnd& e, std::ostream* os) { *os << e.name; }

class IndexEntryPastTheEnd : public testing::TestWithParam<EntryPastTheEnd> {};

TEST_P(IndexEntryPastTheEnd, FindsItsChunkOrKeepsItsPlace)
{
    const EntryPastTheEnd& c = GetParam();
    const Recording& r = recording(Writer::OpenCv, 0);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("finished.avi"), r.finished);
    std::vector<uint8_t> bytes = r.finished;
    if (c.indexEntriesKept) bytes.resize(r.indexAt + 8 + 16 * c.indexEntriesKept + 3);
    put32(bytes, r.indexAt + 8 + 16 * c.entry + 8, uint32_t(bytes.size() + 4096));
    if (c.chunkGone) std::memcpy(&bytes[r.video[c.entry].header], "JUNK", 4);
    fixtures::writeFile(dir.file("damaged.avi"), bytes);

    const std::vector<Picture> finished = framesOf(dir.file("finished.avi"));
    const std::vector<Picture> damaged = framesOf(dir.file("damaged.avi"));
    ASSERT_EQ(damaged.size(), finished.size());
    for (size_t n = 0; n < damaged.size(); ++n) {
        if (n == c.entry && c.frameLost)
            EXPECT_FALSE(damaged[n].has_value());
        else
            EXPECT_TRUE(damaged[n] && damaged[n] == finished[n]) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, IndexEntryPastTheEnd,
                         testing::Values(EntryPastTheEnd{"first", 0, 0, false, false},
                                         EntryPastTheEnd{"middle", 6, 0, false, false},
                                         EntryPastTheEnd{"last", 11, 0, false, false},
                                         EntryPastTheEnd{"first_chunk_gone", 0, 0, true, true},
                                         EntryPastTheEnd{"middle_chunk_gone", 6, 0, true, true},
                                         EntryPastTheEnd{"last_chunk_gone", 11, 0, true, true},
                                         EntryPastTheEnd{"inside_a_cut_index", 1, 4, false, false},
                                         EntryPastTheEnd{"inside_a_cut_index_chunk_gone", 1, 4, true, true},
                                         EntryPastTheEnd{"last_of_a_cut_index", 3, 4, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Dropped frames, written as chunks of no data, count as frames of a recording
// without an index just as its index would count them, at its start, in the
// middle and at its end.
TEST(DamagedRecording, ZeroLengthChunksAreFramesAsInTheFinishedFile)
{
    fixtures::AviLayout layout = fixtures::CameraLayout(12);
    for (int c : {0, 5, 10, 11}) layout.chunks[size_t(c)].data.clear();
    const Recording r = fixtures::Record(Writer::GstAvimux, layout);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("finished.avi"), r.finished);
    fixtures::writeFile(dir.file("killed.avi"), fixtures::KilledAt(r, r.indexAt));

    const std::vector<Picture> finished = framesOf(dir.file("finished.avi"));
    const std::vector<Picture> killed = framesOf(dir.file("killed.avi"));
    ASSERT_EQ(killed.size(), 12u);
    ASSERT_EQ(finished.size(), 12u);
    for (size_t n = 0; n < killed.size(); ++n) EXPECT_TRUE(killed[n] == finished[n]) << "frame " << n;
    EXPECT_TRUE(killed[11].has_value());
}

// A header with nothing after it is a stream of no frames, not a failure.
TEST(DamagedRecording, AHeaderWithoutFramesHasNoFrames)
{
    const Recording& r = recording(Writer::OpenCv, 0);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("empty.avi"), fixtures::KilledAt(r, r.video.front().header + 12));
    VideoSource source(std::make_shared<AviFile>(dir.file("empty.avi")));
    EXPECT_EQ(source.info().frameCount, 0);
    EXPECT_EQ(source.frame(0), nullptr);
}

// Sizes that claim gigabytes over a sparse file: opening reads what is there.
TEST(DamagedRecording, ClaimsOverASparseFileCostOnlyWhatIsThere)
{
    const Recording& r = recording(Writer::Reserving, 0);
    testing_support::TempDir dir;
    for (bool claimIndex : {false, true}) {
        std::vector<uint8_t> bytes = claimIndex ? r.finished : fixtures::KilledAt(r, r.indexAt);
        if (claimIndex) {
            put32(bytes, 4, 0xffffffffu);
            put32(bytes, r.indexAt + 4, 0xffff0000u);
        }
        const std::string path = dir.file(claimIndex ? "index.avi" : "tail.avi");
        fixtures::writeFile(path, bytes);
        ASSERT_EQ(::truncate(path.c_str(), off_t(6) << 30), 0);
        auto file = std::make_shared<AviFile>(path);
        ASSERT_TRUE(file->video());
        EXPECT_EQ(file->video()->chunks.size(), r.video.size()) << path;
        EXPECT_EQ(VideoSource(file).info().frameCount, int32_t(r.video.size())) << path;
    }
}

}  // namespace
