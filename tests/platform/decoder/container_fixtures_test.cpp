// The container fixtures hold what their table says, by ffprobe's and
// FFmpeg's word rather than by how they were made, and the oracle agrees with
// ffprobe's count of decoded frames.
#include "tests/support/fixtures/command.h"
#include "tests/support/fixtures/containers.h"
#include "tests/support/fixtures/mp4_boxes.h"
#include "tests/support/fixtures/probe.h"
#include "tests/support/oracle_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using fixtures::ContainerSpec;
using fixtures::ProbedPacket;
using fixtures::Trait;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;
using testing_support::Oracle;
using testing_support::OracleFrames;

// The whole file is held in memory, so offsets found by the box helpers index straight into the
// result. A path that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drops packets marked as discarded and those without a presentation time, and keeps the rest in
// the order given, which is decoding order. Callers that compare neighbours, such as reordered,
// depend on that order being left alone.
std::vector<ProbedPacket> shown(std::vector<ProbedPacket> packets)
{
    packets.erase(std::remove_if(packets.begin(), packets.end(), [](const ProbedPacket& p) { return p.discard || !p.hasPts; }),
                  packets.end());
    return packets;
}

// One backward step in presentation time between neighbours in decoding order is enough. Times 0,
// 3, 1, 2 give true at the third packet, since 1 < 3. With fewer than two shown packets the answer
// is false.
bool reordered(const std::vector<ProbedPacket>& packets)
{
    const std::vector<ProbedPacket> s = shown(packets);
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].pts < s[i - 1].pts) return true;
    return false;
}

// A keyframe past the first whose next packet in decoding order is shown before it.
bool leadingPictures(const std::vector<ProbedPacket>& packets)
{
    // The opening keyframe only clears this flag, as there is no earlier group its leading
    // pictures could refer to. For a key at 0, then 3, 1, 2, a key at 6, then 4, 5, the second key
    // decides: the packet after it has time 4 < 6. The loop bound leaves out the last packet,
    // which has no next one to look at.
    bool first = true;
    for (size_t i = 0; i + 1 < packets.size(); ++i) {
        if (!packets[i].key) continue;
        if (!first && packets[i + 1].pts < packets[i].pts) return true;
        first = false;
    }
    return false;
}

// Takes its own copy because it sorts: times may come in decoding order, where the differences
// between neighbours would be meaningless and even negative.
bool ratesVary(std::vector<int64_t> pts)
{
    std::sort(pts.begin(), pts.end());
    std::vector<int64_t> steps;
    for (size_t i = 1; i < pts.size(); ++i) steps.push_back(pts[i] - pts[i - 1]);
    // Fewer than two times leave no steps, and minmax_element would then return the end iterator,
    // which must not be dereferenced.
    if (steps.empty()) return false;
    const auto [least, most] = std::minmax_element(steps.begin(), steps.end());
    // The spread allowed is a tenth of the shortest step, in integer division. Steps of 40 and 44
    // count as steady (4 > 4 is false), 40 and 45 as varying. Below 10 units the tenth rounds down
    // to 0, so steps of 3 and 4 already vary. Two pictures at the same time make the shortest step
    // 0, and then a longer step anywhere is a variation.
    return *most - *least > *least / 10;
}

// Only shown packets count, so that what an edit list cuts away does not influence the rate.
bool ratesVary(const std::vector<ProbedPacket>& packets)
{
    std::vector<int64_t> pts;
    for (const ProbedPacket& p : shown(packets)) pts.push_back(p.pts);
    return ratesVary(pts);
}

// The times of the pictures FFmpeg's decode of the file shows.
std::vector<int64_t> shownTimes(const std::string& path)
{
    // Asking for frame entries makes ffprobe decode, so these are times of pictures rather than of
    // packets. The csv writer with p=0 leaves out the section name, so a line begins with the
    // number; N/A has to be skipped below because stoll would throw on it.
    const fixtures::CommandResult probe = fixtures::RunCommand(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts", "-of", "csv=p=0", path});
    std::vector<int64_t> pts;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A") pts.push_back(std::stoll(line));
    return pts;
}

// Needs two things together: something is discarded, and the earliest shown picture is not a
// keyframe. A reader must then decode from a packet it does not show in order to reach the first
// picture.
AssertionResult editListCut(const std::vector<ProbedPacket>& packets)
{
    if (std::none_of(packets.begin(), packets.end(), [](const ProbedPacket& p) { return p.discard; }))
        return AssertionFailure() << "no packet is cut away by an edit list";
    const std::vector<ProbedPacket> s = shown(packets);
    const auto first = std::min_element(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.pts < b.pts; });
    // The end check comes first because first may only be dereferenced when some packet is shown.
    // With none shown, this same failure is returned.
    if (first == s.end() || first->key) return AssertionFailure() << "the first picture shown is a keyframe";
    return AssertionSuccess();
}

// Leading pictures are required for every codec; the proof that the group is really open then
// depends on the codec. H.264 is judged by its NAL units and recovery points, any other codec by
// the closed flags of its MPEG GOP headers.
AssertionResult openGop(const std::string& path, const std::string& codec, const std::vector<ProbedPacket>& packets)
{
    if (!leadingPictures(packets)) return AssertionFailure() << "no keyframe past the first has leading pictures";
    if (codec == "h264") {
        const auto trace = fixtures::TraceHeaders(path);
        const int keyframes = int(std::count_if(packets.begin(), packets.end(), [](const auto& p) { return p.key; }));
        // NAL unit type 5 is a slice of an IDR picture. Fewer of these than keyframe packets means
        // some keyframe is a random-access point without being IDR, which is what an open GOP
        // gives.
        const int idr = fixtures::CountTraced(trace, "nal_unit_type", 5);
        if (idr >= keyframes) return AssertionFailure() << "every keyframe is an IDR picture";
        if (std::none_of(trace.begin(), trace.end(), [](const auto& f) { return f.name == "recovery_frame_cnt"; }))
            return AssertionFailure() << "no recovery point";
        return AssertionSuccess();
    }
    const std::vector<bool> closed = fixtures::MpegClosedGops(path);
    // A single open GOP is enough. A stream in which no GOP header was found also fails here,
    // since an empty list holds no false.
    if (std::count(closed.begin(), closed.end(), false) == 0) return AssertionFailure() << "every GOP is closed";
    return AssertionSuccess();
}

AssertionResult craLeadingPictures(const std::string& path, const std::vector<ProbedPacket>& packets)
{
    const auto trace = fixtures::TraceHeaders(path);
    // In HEVC, NAL unit type 21 is a CRA picture, and 8 and 9 are the two kinds of RASL picture,
    // not referenced and referenced within their sub-layer. Either kind will do, hence the sum
    // below.
    if (fixtures::CountTraced(trace, "nal_unit_type", 21) == 0) return AssertionFailure() << "no CRA picture";
    if (fixtures::CountTraced(trace, "nal_unit_type", 8) + fixtures::CountTraced(trace, "nal_unit_type", 9) == 0)
        return AssertionFailure() << "no RASL picture";
    if (!leadingPictures(packets)) return AssertionFailure() << "no keyframe past the first has leading pictures";
    return AssertionSuccess();
}

AssertionResult mbaff(const std::string& path)
{
    const auto trace = fixtures::TraceHeaders(path);
    // The sequence parameter set carries mb_adaptive_frame_field_flag only when
    // frame_mbs_only_flag is 0, so this check comes first and gives the more exact message for a
    // progressive stream.
    if (fixtures::CountTraced(trace, "frame_mbs_only_flag", 0) == 0) return AssertionFailure() << "not interlaced";
    if (fixtures::CountTraced(trace, "mb_adaptive_frame_field_flag", 1) == 0) return AssertionFailure() << "not MBAFF";
    return AssertionSuccess();
}

AssertionResult hiddenFrames(const std::string& path)
{
    const auto trace = fixtures::TraceHeaders(path);
    // A VP9 frame with show_frame 0 is decoded but not displayed. The superframe index, recognised
    // by its marker value 6, shows that several frames are packed into one packet, so packets and
    // coded frames differ in number.
    if (fixtures::CountTraced(trace, "show_frame", 0) == 0) return AssertionFailure() << "every frame is shown";
    if (fixtures::CountTraced(trace, "superframe_marker", 6) == 0) return AssertionFailure() << "no superframe";
    return AssertionSuccess();
}

AssertionResult fragmented(const std::string& path)
{
    const std::vector<uint8_t> file = bytesOf(path);
    if (fixtures::FindBoxes(file, "moof").empty()) return AssertionFailure() << "no moof";
    if (fixtures::FindBoxes(file, "moov/mvex").empty()) return AssertionFailure() << "no mvex";
    // The stsz payload starts with 4 bytes of version and flags and 4 of a common sample size, so
    // the sample count is at offset 8. Zero there means the samples are described by the fragments
    // alone.
    const fixtures::Box stsz = fixtures::VideoTrackBox(file, "mdia/minf/stbl/stsz");
    if (fixtures::ReadU32(file, stsz.payload() + 8) != 0) return AssertionFailure() << "the moov lists samples";
    return AssertionSuccess();
}

AssertionResult moovAtEnd(const std::string& path)
{
    const std::vector<uint8_t> file = bytesOf(path);
    const auto moov = fixtures::FindBoxes(file, "moov"), mdat = fixtures::FindBoxes(file, "mdat");
    // Compares the first box of each kind by position in the file. The emptiness checks must stay
    // in front, as they guard both uses of index 0.
    if (moov.empty() || mdat.empty() || moov[0].at < mdat[0].at) return AssertionFailure() << "the moov is not last";
    return AssertionSuccess();
}

// The cut lies after the start of a video packet of the whole file and before
// the next one, and the rest of the file is the whole file's beginning.
AssertionResult cutOff(const ContainerSpec& spec)
{
    const std::vector<uint8_t> cut = bytesOf(fixtures::ContainerFile(spec)), whole = bytesOf(fixtures::UncutFile(spec));
    // The size test also protects std::equal, which reads as many bytes from the whole file as the
    // cut one has.
    if (cut.size() >= whole.size() || !std::equal(cut.begin(), cut.end(), whole.begin()))
        return AssertionFailure() << "not the beginning of the whole file";
    const std::vector<ProbedPacket> packets = fixtures::ProbeVideoPackets(fixtures::UncutFile(spec));
    const int64_t end = int64_t(cut.size());
    // Positions and sizes come from the uncut file, where every packet is complete. A packet at
    // 1000 of size 500, with the next at 3000, accepts cuts from 1001 to 1687; the size bound,
    // with its 188 bytes of allowance, rejects a cut further on, among other data lying between
    // the two video packets. The last packet is not tried, having no next one.
    for (size_t i = 0; i + 1 < packets.size(); ++i)
        if (packets[i].pos < end && end < packets[i + 1].pos && end < packets[i].pos + packets[i].size + 188)
            return AssertionSuccess();
    return AssertionFailure() << "the cut at " << end << " is not inside a video packet";
}

AssertionResult holds(Trait trait, const ContainerSpec& spec, const std::string& path,
                      const std::vector<ProbedPacket>& packets)
{
    // A lambda, so that ffprobe is run for the stream types only by the two traits that ask for
    // them.
    const auto types = [&] { return fixtures::ProbeStreamTypes(path); };
    switch (trait) {
    case Trait::BFrames: return reordered(packets) ? AssertionSuccess() : AssertionFailure() << "no B-frames";
    case Trait::EditListCut: return editListCut(packets);
    case Trait::OpenGop: return openGop(path, spec.codec, packets);
    case Trait::CraLeadingPictures: return craLeadingPictures(path, packets);
    case Trait::Mbaff: return mbaff(path);
    case Trait::HiddenFrames: return hiddenFrames(path);
    case Trait::Fragmented: return fragmented(path);
    case Trait::MoovAtEnd: return moovAtEnd(path);
    case Trait::Sound: {
        const std::vector<std::string> t = types();
        return std::count(t.begin(), t.end(), "audio") ? AssertionSuccess() : AssertionFailure() << "no sound";
    }
    case Trait::NotFirstStream:
        return types().at(0) != "video" ? AssertionSuccess() : AssertionFailure() << "video comes first";
    case Trait::CutOff: return cutOff(spec);
    }
    return AssertionFailure() << "unknown trait";
}

int clockwise(const std::map<std::string, std::string>& stream)
{
    const auto it = stream.find("rotation");
    // Turns ffprobe's counterclockwise angle into a clockwise one from 0 to 359: -90 becomes 450 %
    // 360 = 90, and 90 becomes 270. The outer remainder brings 360 back to 0 for an unrotated
    // picture.
    return it == stream.end() ? 0 : (360 - std::stoi(it->second) % 360) % 360;
}

class ContainerFixture : public testing::TestWithParam<ContainerSpec> {};

TEST_P(ContainerFixture, HoldsWhatItsRowSays)
{
    const ContainerSpec& spec = GetParam();
    const std::string& path = fixtures::ContainerFile(spec);
    EXPECT_LT(std::filesystem::file_size(path), 2u << 20);
    // A refused file cannot be probed for packets, so its traits are checked against an empty
    // list, and only traits that do not need packets can hold for it.
    const std::vector<ProbedPacket> packets = spec.refusal ? std::vector<ProbedPacket>{} : fixtures::ProbeVideoPackets(path);
    for (Trait trait : spec.traits) EXPECT_TRUE(holds(trait, spec, path, packets)) << "trait " << int(trait);
    // The refusal must have the expected cause, so a failing exit code is not enough: ffprobe has
    // to name the missing moov, and the bytes must really lack one. The return is needed because
    // the stream checks below have nothing to read.
    if (spec.refusal) {
        const fixtures::CommandResult probe = fixtures::RunCommand({"ffprobe", "-v", "error", path});
        EXPECT_NE(probe.exitCode, 0);
        EXPECT_NE(probe.err.find("moov atom not found"), std::string::npos) << probe.err;
        EXPECT_TRUE(fixtures::FindBoxes(bytesOf(path), "moov").empty());
        return;
    }
    const std::map<std::string, std::string> stream = fixtures::ProbeVideoStream(path);
    EXPECT_EQ(stream.at("format_name"), spec.format);
    EXPECT_EQ(stream.at("codec_name"), spec.codec);
    EXPECT_EQ(stream.at("nb_read_frames"), std::to_string(spec.frames));
    EXPECT_EQ(clockwise(stream), spec.rotation);
    // Of a cut-off file, the frames are the pictures its decode shows (the
    // packet cut short holds its place where it shows one).
    const bool cut = std::count(spec.traits.begin(), spec.traits.end(), Trait::CutOff) > 0;
    EXPECT_EQ(cut ? ratesVary(shownTimes(path)) : ratesVary(packets), spec.variableRate);
}

// The row's name becomes part of the test's name, so names in the table must be unique and hold
// only letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Table, ContainerFixture, testing::ValuesIn(fixtures::ContainerSpecs()),
                         [](const auto& p) { return std::string(p.param.name); });

std::vector<ContainerSpec> specsWhere(bool (*wanted)(const ContainerSpec&))
{
    std::vector<ContainerSpec> specs;
    for (const ContainerSpec& spec : fixtures::ContainerSpecs())
        if (wanted(spec)) specs.push_back(spec);
    return specs;
}

bool opens(const ContainerSpec& spec) { return !spec.refusal; }
bool cutAndOpens(const ContainerSpec& spec)
{
    return opens(spec) && std::count(spec.traits.begin(), spec.traits.end(), Trait::CutOff);
}

class ContainerOracle : public testing::TestWithParam<ContainerSpec> {};

// The pictures the oracle shows are as many as ffprobe decodes, of the size a
// player shows them at, and the digests of `-f framemd5` are those of the pictures.
TEST_P(ContainerOracle, CountsWhatFfprobeDecodes)
{
    const ContainerSpec& spec = GetParam();
    const std::string& path = fixtures::ContainerFile(spec);
    const OracleFrames& pixels = Oracle(path);
    ASSERT_EQ(std::to_string(pixels.frames.size()), fixtures::ProbeVideoStream(path).at("nb_read_frames"));
    // These counts are asserted rather than expected because the loop below indexes both lists of
    // frames by the same n.
    ASSERT_EQ(pixels.frames.size(), size_t(spec.frames));
    const OracleFrames& digests = Oracle(path, testing_support::OracleKind::Digests);
    ASSERT_EQ(digests.frames.size(), pixels.frames.size());
    for (size_t n = 0; n < pixels.frames.size(); ++n) {
        EXPECT_EQ(pixels.frames[n].width, spec.width) << n;
        EXPECT_EQ(pixels.frames[n].height, spec.height) << n;
        EXPECT_EQ(digests.frames[n].md5, pixels.frames[n].md5) << n;
    }
}

// Rows with a refusal are left out, since their files have no pictures to count.
INSTANTIATE_TEST_SUITE_P(Table, ContainerOracle, testing::ValuesIn(specsWhere(opens)),
                         [](const auto& p) { return std::string(p.param.name); });

class CutOffOracle : public testing::TestWithParam<ContainerSpec> {};

// What the whole packets of a cut-off file show is what the whole file shows,
// but for the frames the cut took, in the same order. FFmpeg's decode of the
// cut file itself shows these and perhaps the picture it makes of the packet
// cut in two, which is none of the whole file's.
TEST_P(CutOffOracle, ShowsOnlyWholeFrames)
{
    const ContainerSpec& spec = GetParam();
    const OracleFrames& complete = Oracle(fixtures::OracleFile(spec));
    const OracleFrames& whole = Oracle(fixtures::UncutFile(spec));
    ASSERT_LT(complete.frames.size(), whole.frames.size());
    size_t w = 0;
    // Walks both lists once. The inner loop passes over frames the cut took, and the outer step
    // moves beyond the match, so no frame of the whole file is used twice and order is enforced.
    // For a whole file A B C D and complete frames A B D, w stops at 0, 1 and 3.
    for (size_t n = 0; n < complete.frames.size(); ++n, ++w) {
        while (w < whole.frames.size() && whole.frames[w].md5 != complete.frames[n].md5) ++w;
        ASSERT_LT(w, whole.frames.size()) << "frame " << n << " is none of the whole file's";
    }
    std::vector<testing_support::Md5> known, shown;
    for (const auto& f : whole.frames) known.push_back(f.md5);
    // Filtering by digest removes the picture decoded from the packet cut in two, which matches no
    // frame of the whole file. What remains must equal the complete frames one for one.
    for (const auto& f : Oracle(fixtures::ContainerFile(spec)).frames)
        if (std::find(known.begin(), known.end(), f.md5) != known.end()) shown.push_back(f.md5);
    ASSERT_EQ(shown.size(), complete.frames.size());
    for (size_t n = 0; n < shown.size(); ++n) EXPECT_EQ(shown[n], complete.frames[n].md5) << n;
}

INSTANTIATE_TEST_SUITE_P(Table, CutOffOracle, testing::ValuesIn(specsWhere(cutAndOpens)),
                         [](const auto& p) { return std::string(p.param.name); });

// The AVI twins are the controls of the harness: FFmpeg's copy keeps every
// picture and writes one chunk a frame.
class AviTwinFixture : public testing::TestWithParam<ContainerSpec> {};

TEST_P(AviTwinFixture, CountsAsTheTableSays)
{
    const std::string& twin = fixtures::AviTwinFile(GetParam());
    // The twin has a frame count of its own in the table, used here in place of the container's
    // count. ffprobe's decode, the oracle and the number of packets must all agree on it.
    EXPECT_EQ(fixtures::ProbeVideoStream(twin).at("nb_read_frames"), std::to_string(GetParam().aviTwinFrames));
    EXPECT_EQ(Oracle(twin).frames.size(), size_t(GetParam().aviTwinFrames));
    const std::vector<ProbedPacket> packets = fixtures::ProbeVideoPackets(twin);
    EXPECT_EQ(packets.size(), size_t(GetParam().aviTwinFrames));
    // An empty AVI chunk stands for a repeated picture, so the packet count alone would not show
    // that each chunk carries a coded frame.
    EXPECT_TRUE(std::none_of(packets.begin(), packets.end(), [](const ProbedPacket& p) { return p.size == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Table, AviTwinFixture, testing::ValuesIn(fixtures::ContainerSpecsWithTwins()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
