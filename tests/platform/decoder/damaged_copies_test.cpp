// Damaged copies of a file: index entries that lead elsewhere or say other
// things than their chunks, chunks that are lost, sizes that lie. A frame
// whose chunk is still in the file is that chunk's; a frame whose chunk is
// lost has no picture. FFmpeg's decode of a copy without the lost chunk, each
// picture placed by the chunk it comes from, tells the frames that need
// nothing of the lost data, which are exactly the intact file's, from those
// that do, which may change (what a decoder makes of damage differs with what
// it is fed in the lost chunk's place) but never into another frame.
#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/damage_support.h"
#include "tests/support/fixtures/damage.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

using decoder::AviFile;
using decoder::VideoSource;
using fixtures::Codec;
using fixtures::Damage;
using fixtures::FixtureSpec;

namespace {

using Picture = std::optional<std::vector<uint8_t>>;

enum class Clip { Mjpeg, Raw, Xvid, XvidLongGop, H264, H264LongGop };

FixtureSpec specOf(Clip clip, bool index)
{
    switch (clip) {
    case Clip::Mjpeg: return {.codec = Codec::Mjpeg, .frames = 16, .index = index};
    case Clip::Raw: return {.codec = Codec::Bgr24, .width = 24, .height = 16, .frames = 16, .index = index};
    case Clip::Xvid: return {.codec = Codec::Mpeg4, .frames = 36, .gop = 12, .bframes = 2, .index = index};
    case Clip::XvidLongGop: return {.codec = Codec::Mpeg4, .frames = 270, .gop = 250, .bframes = 2, .index = index};
    case Clip::H264: return {.codec = Codec::H264, .frames = 36, .gop = 12, .bframes = 3, .index = index};
    case Clip::H264LongGop: return {.codec = Codec::H264, .frames = 270, .gop = 250, .bframes = 3, .index = index};
    }
    return {};
}

// Which chunk is damaged: one in the middle of an intra-only stream, or the
// first of its kind after the first keyframe but one.
enum class Pick { Middle, I, P, B, LastPBeforeKey };

struct Case {
    const char* name;
    Clip clip;
    Pick pick;
    Damage how;
    bool lost;          // the chunk's data cannot be had: its frame has none
    bool index = true;
    bool openDml = false;  // an OpenDML index too, which the reader goes by
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"mjpeg_into_another", Clip::Mjpeg, Pick::Middle, Damage::IntoAnother, false},
    {"raw_into_another", Clip::Raw, Pick::Middle, Damage::IntoAnother, false},
    {"xvid_p_into_another", Clip::Xvid, Pick::P, Damage::IntoAnother, false},
    {"h264_p_into_another", Clip::H264, Pick::P, Damage::IntoAnother, false},
    {"mjpeg_list_flag", Clip::Mjpeg, Pick::Middle, Damage::ListFlag, false},
    {"xvid_i_list_flag", Clip::Xvid, Pick::I, Damage::ListFlag, false},
    {"h264_i_list_flag", Clip::H264, Pick::I, Damage::ListFlag, false},
    {"raw_other_stream", Clip::Raw, Pick::Middle, Damage::OtherStream, false},
    {"xvid_b_other_stream", Clip::Xvid, Pick::B, Damage::OtherStream, false},
    {"h264_p_other_stream", Clip::H264, Pick::P, Damage::OtherStream, false},
    {"mjpeg_zero_size", Clip::Mjpeg, Pick::Middle, Damage::ZeroSize, false},
    {"xvid_i_zero_size", Clip::Xvid, Pick::I, Damage::ZeroSize, false},
    {"xvid_p_zero_size", Clip::Xvid, Pick::P, Damage::ZeroSize, false},
    {"xvid_b_zero_size", Clip::Xvid, Pick::B, Damage::ZeroSize, false},
    {"h264_i_zero_size", Clip::H264, Pick::I, Damage::ZeroSize, false},
    {"h264_p_zero_size", Clip::H264, Pick::P, Damage::ZeroSize, false},
    {"h264_b_zero_size", Clip::H264, Pick::B, Damage::ZeroSize, false},
    {"xvid_i_zeroed", Clip::Xvid, Pick::I, Damage::Zeroed, true},
    {"xvid_p_zeroed", Clip::Xvid, Pick::P, Damage::Zeroed, true},
    {"xvid_p_wiped", Clip::Xvid, Pick::P, Damage::Wiped, true},
    {"xvid_long_gop_p_zeroed", Clip::XvidLongGop, Pick::LastPBeforeKey, Damage::Zeroed, true},
    {"xvid_long_gop_p_wiped", Clip::XvidLongGop, Pick::LastPBeforeKey, Damage::Wiped, true},
    {"h264_i_zeroed", Clip::H264, Pick::I, Damage::Zeroed, true},
    {"h264_p_wiped", Clip::H264, Pick::P, Damage::Wiped, true},
    {"h264_long_gop_p_zeroed", Clip::H264LongGop, Pick::LastPBeforeKey, Damage::Zeroed, true},
    {"h264_long_gop_i_wiped", Clip::H264LongGop, Pick::I, Damage::Wiped, true},
    {"mjpeg_wiped", Clip::Mjpeg, Pick::Middle, Damage::Wiped, true},
    {"mjpeg_bad_size", Clip::Mjpeg, Pick::Middle, Damage::BadSize, false},
    {"mjpeg_bad_size_without_index", Clip::Mjpeg, Pick::Middle, Damage::BadSize, true, false},
    {"raw_bad_size_without_index", Clip::Raw, Pick::Middle, Damage::BadSize, true, false},
    {"xvid_p_bad_size_without_index", Clip::Xvid, Pick::P, Damage::BadSize, true, false},
    {"h264_p_bad_size_without_index", Clip::H264, Pick::P, Damage::BadSize, true, false},
    {"mjpeg_opendml_into_another", Clip::Mjpeg, Pick::Middle, Damage::IntoAnother, false, true, true},
    {"raw_opendml_past_the_end", Clip::Raw, Pick::Middle, Damage::PastTheEnd, true, true, true},
    {"xvid_opendml_p_zero_size", Clip::Xvid, Pick::P, Damage::ZeroSize, false, true, true},
    {"h264_opendml_i_into_another", Clip::H264, Pick::I, Damage::IntoAnother, false, true, true},
};

// An intact clip and FFmpeg's decode of it, made once per clip.
struct Intact {
    FixtureSpec spec;
    std::vector<uint8_t> bytes;
    fixtures::ReferenceFrames ref;
    std::vector<decoder::ChunkRef> chunks;
    std::vector<bool> reference;  // whether other pictures refer to the chunk's
};

const Intact& intact(Clip clip, bool index, bool openDml = false)
{
    static std::map<std::tuple<Clip, bool, bool>, std::unique_ptr<Intact>> made;
    std::unique_ptr<Intact>& it = made[{clip, index, openDml}];
    if (it) return *it;
    it = std::make_unique<Intact>();
    it->spec = specOf(clip, index);
    fixtures::AviLayout layout = fixtures::makeLayout(it->spec);
    layout.openDmlIndex = openDml;
    it->bytes = fixtures::writeAvi(layout);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("intact.avi"), it->bytes);
    it->ref = fixtures::referenceDecode(dir.file("intact.avi"), {}, it->spec.frames);
    const AviFile file(dir.file("intact.avi"));
    it->chunks = file.video()->chunks;
    // A scan tells no keyframes: the same clip's index does.
    if (!index) it->chunks = intact(clip, true).chunks;
    for (const decoder::ChunkRef& c : it->chunks) {
        std::vector<uint8_t> data(c.size);
        file.reader().readExact(c.offset, data.data(), data.size());
        it->reference.push_back(damage_test::isReference(data, it->spec.codec));
    }
    return *it;
}

int picked(const Intact& in, Pick pick)
{
    const int frames = in.spec.frames;
    if (pick == Pick::Middle) return frames / 2;
    int key = 1;
    while (key < frames && !in.chunks[size_t(key)].keyframe) ++key;
    if (pick == Pick::I) return key;
    if (pick == Pick::LastPBeforeKey) {
        int p = key - 1;
        while (p > 0 && !in.reference[size_t(p)]) --p;
        return p;
    }
    for (int k = key + 1; k < frames; ++k)
        if (in.reference[size_t(k)] == (pick == Pick::P)) return k;
    return -1;
}

// What FFmpeg makes of the file without chunk `lost`, frame by frame: each
// picture where its chunk's picture shows in the intact file.
std::vector<Picture> truthWithout(const Intact& in, int lost, const testing_support::TempDir& dir)
{
    fixtures::writeFile(dir.file("without.avi"), fixtures::withoutChunk(in.bytes, lost));
    // The copy's chunks after the lost one stand one place earlier in its stream.
    std::map<int, std::vector<uint8_t>> byChunk;
    for (auto& [chunk, picture] : fixtures::referencePicturesByChunk(dir.file("without.avi")))
        byChunk[chunk < lost ? chunk : chunk + 1] = std::move(picture);
    std::vector<Picture> out;
    for (int from : in.ref.sourceChunk) {
        auto it = byChunk.find(from);
        out.push_back(it == byChunk.end() ? std::nullopt : Picture(it->second));
    }
    return out;
}

bool showsAnotherFrame(const decoder::DibImage& image, const std::vector<std::vector<uint8_t>>& frames, int n)
{
    for (size_t m = 0; m < frames.size(); ++m)
        if (frames[m] != frames[size_t(n)] && damage_test::same(image, frames[m])) return true;
    return false;
}

class DamagedCopy : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedCopy, KeepsEveryPictureItsChunkGives)
{
    const Case& c = GetParam();
    const Intact& in = intact(c.clip, c.index, c.openDml);
    const int k = picked(in, c.pick);
    ASSERT_GT(k, 0);
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("damaged.avi"), fixtures::damaged(in.bytes, k, c.how));
    std::vector<Picture> truth(in.ref.frames.begin(), in.ref.frames.end());
    if (c.lost) truth = truthWithout(in, k, dir);

    for (bool reverse : {false, true}) {
        VideoSource source(std::make_shared<AviFile>(dir.file("damaged.avi")));
        ASSERT_EQ(source.info().frameCount, in.spec.frames);
        for (int i = 0; i < in.spec.frames; ++i) {
            const int n = reverse ? in.spec.frames - 1 - i : i;
            SCOPED_TRACE(testing::Message() << "chunk " << k << ", frame " << n << (reverse ? " backwards" : ""));
            auto image = source.frame(n);
            const std::vector<uint8_t>& whole = in.ref.frames[size_t(n)];
            if (c.lost && in.ref.sourceChunk[size_t(n)] == k) {
                EXPECT_EQ(image, nullptr);
            } else if (truth[size_t(n)] == whole) {
                ASSERT_NE(image, nullptr);
                EXPECT_TRUE(damage_test::same(*image, whole));
            } else if (image) {
                // It needs the lost data, and may change: never into another frame's picture.
                EXPECT_TRUE(truth[size_t(n)].has_value()) << "a picture where FFmpeg makes none";
                EXPECT_FALSE(showsAnotherFrame(*image, in.ref.frames, n));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedCopy, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
