// Damaged and hostile files in the containers beyond AVI: each gives one of
// the core's errors, or frames of which every picture is the oracle's frame
// of that number. None crashes, hangs or takes memory by what its headers
// claim.
#include "platform/decoder/decoder_error.h"
#include "tests/support/fixtures/command.h"
#include "tests/support/fixtures/containers.h"
#include "tests/support/fixtures/ebml.h"
#include "tests/support/fixtures/ffmpeg_tool.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/mp4_boxes.h"
#include "tests/support/fixtures/probe.h"
#include "tests/support/fixtures/ts_packets.h"
#include "tests/support/frame_check.h"
#include "tests/support/oracle_frames.h"
#include "tests/support/video_sources.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/resource.h>

namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::ContainerFile;
using fixtures::ContainerSpecNamed;

Bytes bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes fixture(const char* name) { return bytesOf(ContainerFile(ContainerSpecNamed(name))); }

// An MP4 with B-frames, an edit list and the moov at its end.
Bytes editListMp4() { return fixture("mp4_edit_list"); }

// HEVC with open GOPs, the moov moved before the media data.
Bytes faststartMp4()
{
    const std::string out = fixtures::ContainerFolder() + "/faststart.mp4";
    fixtures::RunOrThrow({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", ContainerFile(ContainerSpecNamed("mp4_hevc_open_gop")),
                          "-c", "copy", "-movflags", "+faststart", out});
    return bytesOf(out);
}

Bytes truncated(Bytes bytes, double fraction)
{
    bytes.resize(size_t(double(bytes.size()) * fraction));
    return bytes;
}

// Every byte of `length` from `offset` into the payload of the video track's box, inverted.
std::function<Bytes()> flipped(const char* box, uint64_t offset, uint64_t length)
{
    return [=] {
        Bytes file = editListMp4();
        const fixtures::Box b = fixtures::VideoTrackBox(file, box);
        for (uint64_t i = 0; i < length; ++i) file.at(b.payload() + offset + i) ^= 0xFF;
        return file;
    };
}

// A field of the video track's box claiming what `value` says.
std::function<Bytes()> claiming(const char* box, uint64_t offset, uint32_t value)
{
    return [=] {
        Bytes file = editListMp4();
        const fixtures::Box b = std::string(box) == "moov" ? fixtures::FindBoxes(file, "moov").at(0)
                                : std::string(box) == "mdat" ? fixtures::FindBoxes(file, "mdat").at(0)
                                : std::string(box) == "mvhd" ? fixtures::FindBoxes(file, "moov/mvhd").at(0)
                                : std::string(box) == "trak" ? fixtures::VideoTrack(file)
                                                             : fixtures::VideoTrackBox(file, box);
        fixtures::WriteU32(file, b.at + offset, value);
        return file;
    };
}

// The file's ftyp, then a moov holding a trak holding a trak, and so on.
Bytes nestingBomb()
{
    const Bytes source = editListMp4();
    const fixtures::Box ftyp = fixtures::FindBoxes(source, "ftyp").at(0);
    Bytes file(source.begin(), source.begin() + long(ftyp.end()));
    const uint32_t depth = 100000;
    for (uint32_t level = 0; level < depth; ++level) {
        const uint32_t size = 8 * (depth - level);
        file.insert(file.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
        const char* type = level == 0 ? "moov" : "trak";
        file.insert(file.end(), type, type + 4);
    }
    return file;
}

// A Matroska element along `path` claiming all that its size field can say.
std::function<Bytes()> lyingEbml(std::vector<uint32_t> path)
{
    return [path] {
        Bytes file = fixture("mkv_variable_rate");
        const std::optional<fixtures::EbmlElement> e = fixtures::FindEbml(file, path);
        if (!e) throw std::runtime_error("no such element");
        fixtures::SetEbmlSize(file, *e, fixtures::LargestEbmlSize(e->sizeLength));
        return file;
    };
}

Bytes tsWithoutTimestamps(int every)
{
    Bytes file = fixture("ts_h264_open_gop");
    fixtures::DropTsTimestamps(file, every);
    return file;
}

struct HostileCase {
    const char* name;
    const char* extension;
    std::function<Bytes()> make;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

using fixtures::kEbmlCluster;
using fixtures::kEbmlCodecPrivate;
using fixtures::kEbmlSegment;
using fixtures::kEbmlSimpleBlock;
using fixtures::kEbmlTrackEntry;
using fixtures::kEbmlTracks;

const HostileCase kCases[] = {
    {"mp4_cut_inside_its_moov", "mp4",
     [] {
         Bytes file = editListMp4();
         const fixtures::Box moov = fixtures::FindBoxes(file, "moov").at(0);
         file.resize(moov.at + moov.size / 2);
         return file;
     }},
    {"faststart_cut_at_a_quarter", "mp4", [] { return truncated(faststartMp4(), 0.25); }},
    {"faststart_cut_at_half", "mp4", [] { return truncated(faststartMp4(), 0.5); }},
    {"faststart_cut_near_the_end", "mp4", [] { return truncated(faststartMp4(), 0.9); }},
    {"moov_bytes_flipped", "mp4",
     [] {
         Bytes file = editListMp4();
         const fixtures::Box moov = fixtures::FindBoxes(file, "moov").at(0);
         for (uint64_t i = 0; i < 16; ++i) file[moov.at + moov.size / 2 + i] ^= 0xFF;
         return file;
     }},
    // Each table's entries follow its version, flags and entry count (stsz: its sample size too).
    {"stsz_sizes_flipped", "mp4", flipped("mdia/minf/stbl/stsz", 12 + 4 * 10, 8)},
    {"stsz_count_huge", "mp4", claiming("mdia/minf/stbl/stsz", 16, 0xFFFFFFF0)},
    {"stco_offsets_flipped", "mp4", flipped("mdia/minf/stbl/stco", 8 + 4, 8)},
    {"stco_count_huge", "mp4", claiming("mdia/minf/stbl/stco", 12, 0xFFFFFFF0)},
    {"ctts_offsets_flipped", "mp4", flipped("mdia/minf/stbl/ctts", 8 + 8 * 3, 8)},
    {"ctts_count_huge", "mp4", claiming("mdia/minf/stbl/ctts", 12, 0xFFFFFFF0)},
    {"elst_media_time_flipped", "mp4", flipped("edts/elst", 8 + 4, 4)},
    {"elst_count_huge", "mp4", claiming("edts/elst", 12, 0xFFFFFFF0)},
    {"moov_size_huge", "mp4", claiming("moov", 0, 0xFFFFFFF0)},
    {"trak_size_huge", "mp4", claiming("trak", 0, 0xFFFFFFF0)},
    {"stsd_entry_size_huge", "mp4", claiming("mdia/minf/stbl/stsd", 16, 0xFFFFFFF0)},
    {"mdat_size_huge", "mp4", claiming("mdat", 0, 0xFFFFFFF0)},
    // version and flags, two times, then the time scale
    {"mdhd_time_scale_zero", "mp4", claiming("mdia/mdhd", 8 + 12, 0)},
    {"mvhd_time_scale_zero", "mp4", claiming("mvhd", 8 + 12, 0)},
    {"box_nesting_bomb", "mp4", nestingBomb},
    {"mkv_segment_size_lies", "mkv", lyingEbml({kEbmlSegment})},
    {"mkv_cluster_size_lies", "mkv", lyingEbml({kEbmlSegment, kEbmlCluster})},
    {"mkv_block_size_lies", "mkv", lyingEbml({kEbmlSegment, kEbmlCluster, kEbmlSimpleBlock})},
    {"mkv_tracks_size_lies", "mkv", lyingEbml({kEbmlSegment, kEbmlTracks})},
    {"mkv_codec_private_size_lies", "mkv", lyingEbml({kEbmlSegment, kEbmlTracks, kEbmlTrackEntry, kEbmlCodecPrivate})},
    {"ts_continuity_errors", "ts", [] { return fixtures::LoseTsPackets(fixture("ts_h264_open_gop"), 40); }},
    {"ts_without_timestamps", "ts", [] { return tsWithoutTimestamps(1); }},
    {"ts_some_timestamps_missing", "ts", [] { return tsWithoutTimestamps(3); }},
};

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every picture the source gives is the oracle's, but where FFmpeg's own
// pictures of the damage are unsettled; it claims no frame the oracle does
// not show.
testing::AssertionResult onlyRightFrames(const std::string& path, const testing_support::OracleFrames& oracle)
{
    auto source = testing_support::CoreFrames(path);
    const int32_t count = source->frameCount();
    if (count < 0 || size_t(count) > oracle.frames.size())
        return testing::AssertionFailure() << "claims " << count << " frames, the oracle shows " << oracle.frames.size();
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) order[size_t(n)] = n;
    std::mt19937 random(20260301);
    for (int i = 0; i < 20 && count > 0; ++i) order.push_back(int32_t(random() % unsigned(count)));
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == size_t(count)) source = testing_support::CoreFrames(path);  // the jumps from a fresh start
        const int32_t n = order[i];
        const std::optional<testing_support::DibView> picture = source->frame(n);
        if (!picture || oracle.unsettled[size_t(n)]) continue;
        testing::AssertionResult same = testing_support::SamePicture(*picture, oracle.frames[size_t(n)]);
        if (!same) return testing::AssertionFailure() << "frame " << n << (i >= size_t(count) ? " by a jump" : "") << ": "
                                                      << same.message();
    }
    return testing::AssertionSuccess();
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, GivesAClearErrorOrOnlyRightFrames)
{
    const HostileCase& c = GetParam();
    const std::string path = fixtures::ContainerFolder() + "/hostile_" + c.name + "." + c.extension;
    fixtures::writeFile(path, c.make());
    const testing_support::OracleFrames& oracle = testing_support::OracleOfDamaged(path);
    const testing_support::Watchdog watchdog(std::chrono::seconds(120), c.name);
    const long before = peakKilobytes();
    try {
        testing_support::OpenVideoSource(path);
    } catch (const decoder::DecoderError& e) {
        EXPECT_STRNE(e.what(), "");
        return;
    }
    EXPECT_TRUE(onlyRightFrames(path, oracle));
    EXPECT_LT(peakKilobytes() - before, 768L << 10) << "kilobytes more at the peak";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, testing::ValuesIn(kCases), [](const auto& p) { return std::string(p.param.name); });

// A decoder that leaves what it cannot decode of a damaged picture as the
// buffer held it (MJPEG: a scan that ends early) must not show there the
// picture decoded before: reached after the frames before it, or first, the
// frame is the same, and black where its data ended.
TEST(DamagedPicture, IsTheSameWhicheverFramesCameBefore)
{
    for (const char* file : {"damaged_mjpeg.mkv", "damaged_mjpeg.mov"}) {
        SCOPED_TRACE(file);
        const std::string path = fixtures::ContainerFolder() + "/" + file;
        fixtures::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "8", "-c:v", "mjpeg", "-q:v",
                             "3", path});
        const std::vector<fixtures::ProbedPacket> packets = fixtures::ProbeVideoPackets(path);
        ASSERT_EQ(packets.size(), 8u);
        Bytes bytes = bytesOf(path);
        const fixtures::ProbedPacket& lost = packets[5];
        ASSERT_GE(lost.pos, 0);
        // The end of the image a third of the way through its data.
        const size_t end = size_t(lost.pos + lost.size / 3);
        bytes[end] = 0xFF;
        bytes[end + 1] = 0xD9;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        const auto inOrder = testing_support::OpenVideoSource(path);
        for (int32_t n = 0; n < 5; ++n) ASSERT_NE(inOrder->frame(n), nullptr) << n;
        const auto afterOthers = inOrder->frame(5);
        const auto first = testing_support::OpenVideoSource(path)->frame(5);
        ASSERT_NE(afterOthers, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(afterOthers->packedSize(), first->packedSize());
        EXPECT_TRUE(std::equal(afterOthers->packed(), afterOthers->packed() + afterOthers->packedSize(), first->packed()));
        const uint8_t* bottom = first->topRow(first->height() - 1);
        EXPECT_TRUE(std::all_of(bottom, bottom + 3 * first->width(), [](uint8_t v) { return v == 0; }));
    }
}

}  // namespace
