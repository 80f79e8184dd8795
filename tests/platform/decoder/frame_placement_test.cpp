#include "platform/decoder/placement/frame_placement.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using decoder::ChunkRef;
using decoder::DisplayOrder;
using decoder::FramePlacement;
using decoder::Keyframes;
using decoder::PictureFacts;
using decoder::PictureKind;

namespace {

// A made-up stream, chunk by chunk in file order: a letter for what the chunk
// holds and the number of the frame it shows.
//   I  keyframe in the index       i  intra picture the index does not mark
//   P  forward-predicted anchor    B  B-picture
//   N  not-coded picture           X  damaged chunk      K  damaged keyframe
//   -  zero-length index entry
struct Token {
    char letter;
    int label;
};

std::vector<Token> tokens(const std::string& text)
{
    std::vector<Token> out;
    std::istringstream in(text);
    std::string t;
    while (in >> t) out.push_back({t[0], t.size() > 1 ? std::stoi(t.substr(1)) : -1});
    return out;
}

PictureKind kindOfLetter(char letter)
{
    switch (letter) {
    case 'I':
    case 'i': return PictureKind::Intra;
    case 'P': return PictureKind::Forward;
    case 'B': return PictureKind::Bidirectional;
    case 'N': return PictureKind::NotCoded;
    default: return PictureKind::Missing;
    }
}

// Tells the headers of the made-up chunks as a stream's reader would: order
// values two apart (as H.264 counts frames), and offset differently in every
// pass, so that values of different passes never compare as equal.
class TableOrder : public decoder::OrderReader {
public:
    TableOrder(std::vector<Token> pictures, DisplayOrder display) : pictures_(std::move(pictures)), display_(display) {}
    DisplayOrder displayOrder() const override { return display_; }
    void startPass(int32_t rank) override
    {
        next_ = rank;
        offset_ = 1000 * ++passes_;
    }
    PictureFacts next() override
    {
        const Token& t = pictures_.at(size_t(next_++));
        PictureFacts f;
        f.kind = kindOfLetter(t.letter);
        if (f.kind != PictureKind::Missing) f.order = offset_ + 2 * t.label;
        return f;
    }
    PictureKind kindOf(int32_t rank) override { return kindOfLetter(pictures_.at(size_t(rank)).letter); }
    int passes_ = 0;

private:
    std::vector<Token> pictures_;
    DisplayOrder display_;
    int32_t next_ = 0;
    int64_t offset_ = 0;
};

struct Stream {
    std::vector<Token> all;       // every index entry
    std::vector<Token> pictures;  // the non-empty ones, by rank
    FramePlacement placement;

    Stream(const std::string& text, DisplayOrder display, bool everyChunkMarked = false)
        : all(tokens(text)), pictures(nonEmpty(all)), placement(index(all, everyChunkMarked), int32_t(all.size()),
                                                                Keyframes::FromIndex,
                                                                std::make_unique<TableOrder>(pictures, display))
    {
    }

    static std::vector<Token> nonEmpty(const std::vector<Token>& all)
    {
        std::vector<Token> out;
        for (const Token& t : all)
            if (t.letter != '-') out.push_back(t);
        return out;
    }
    static std::vector<ChunkRef> index(const std::vector<Token>& all, bool everyChunkMarked)
    {
        std::vector<ChunkRef> out;
        for (const Token& t : all) {
            ChunkRef c;
            c.size = t.letter == '-' ? 0 : 100;
            c.keyframe = t.letter == 'I' || t.letter == 'K' || (everyChunkMarked && c.size);
            out.push_back(c);
        }
        return out;
    }
    int32_t rankOf(const std::string& name) const
    {
        for (size_t r = 0; r < pictures.size(); ++r)
            if (pictures[r].letter == name[0] && pictures[r].label == std::stoi(name.substr(1))) return int32_t(r);
        throw std::logic_error("no picture " + name);
    }
    std::string name(int32_t rank) const
    {
        const Token& t = pictures.at(size_t(rank));
        return std::string(1, t.letter) + std::to_string(t.label);
    }
    // The frames in order, each as the number of the picture it shows.
    std::string shown()
    {
        std::string out;
        for (int32_t n = 0; n < int32_t(all.size()); ++n) {
            auto f = placement.frameAt(n);
            out += (n ? " " : "") + (f ? std::to_string(pictures.at(size_t(f->source)).label) : std::string("none"));
        }
        return out;
    }
};

std::string count(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(i);
    return out;
}

struct Case {
    const char* name;
    const char* stream;
    DisplayOrder display;
    std::string frames;                      // what each frame shows
    std::map<std::string, std::string> start;  // picture -> the keyframe its decode starts from
    bool everyChunkMarked = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const DisplayOrder kAnchors = DisplayOrder::ByAnchors;
const DisplayOrder kByOrder = DisplayOrder::ByOrderValue;

const Case kCases[] = {
    {"closed_gop", "I0 P3 B1 B2 P6 B4 B5 P8 B7 I9 P12 B10 B11", kAnchors, count(13),
     {{"B7", "I0"}, {"I9", "I9"}, {"B10", "I9"}}},
    {"open_gop_leading_b", "I0 P3 B1 B2 P6 B4 B5 I9 B7 B8 P12 B10 B11 I15 B13 B14", kAnchors, count(16),
     {{"B7", "I0"}, {"B8", "I0"}, {"I9", "I9"}, {"P12", "I9"}, {"B11", "I9"}, {"B14", "I9"}}},
    // DivX-style packed B-frames: the B travels in its anchor's chunk and
    // comes out of the decoder at the placeholder chunk after it.
    {"packed_placeholders", "I0 P2 B1 P4 B3 I6 B5 P8 B7", kAnchors, count(9), {{"B5", "I0"}, {"P8", "I6"}}},
    {"not_coded_repeats", "I0 P1 N2 P3 N4 N5 P6", kAnchors, "0 1 1 3 3 3 6", {}},
    {"zero_length_entries", "- - I0 P3 B1 B2 - P4 - P5 -", kAnchors, "0 0 0 1 2 3 3 4 4 5 5", {}},
    {"b_pyramid", "I0 P4 B2 B1 B3 P8 B6 B5 B7 I9 P13 B11 B10 B12", kByOrder, count(14),
     {{"B5", "I0"}, {"B10", "I9"}}},
    {"h264_open_gop", "I0 P4 B2 B1 B3 P7 B5 B6 I10 B8 B9 P13 B11 B12", kByOrder, count(14),
     {{"B8", "I0"}, {"B9", "I0"}, {"I10", "I10"}, {"B11", "I10"}}},
    {"intra_the_index_misses", "I0 P3 B1 B2 i6 B4 B5 P9 B7 B8", kAnchors, count(10), {{"B8", "I0"}}},
    {"every_chunk_marked", "I0 P3 B1 B2 P6 B4 B5 I9 B7 B8 P12 B10 B11", kAnchors, count(13),
     {{"B4", "I0"}, {"B8", "I0"}, {"P12", "I9"}}, true},
    // Damaged chunks keep their own frame; every other frame keeps its number.
    {"damaged_anchor", "I0 P3 B1 B2 X6 B4 B5 I9 B7 B8 P12 B10 B11", kAnchors, count(13), {{"B5", "I0"}}},
    {"damaged_b", "I0 P3 X1 B2 P6 B4 X5 I9 B7 B8", kAnchors, count(10), {}},
    {"damaged_keyframe", "I0 P3 B1 B2 P6 B4 B5 K9 B7 B8 P12 B10 B11 I15 B13 B14", kAnchors, count(16),
     {{"P12", "I0"}, {"B13", "I0"}, {"I15", "I15"}}},
    {"damaged_leading_b", "I0 P3 B1 B2 P6 B4 B5 I9 X7 B8 P12 B10 B11", kAnchors, count(13), {{"B8", "I0"}}},
    {"damaged_in_pyramid", "I0 P4 B2 X1 B3 P8 X6 B5 B7 I9 P13 B11 B10 B12", kByOrder, count(14), {}},
    {"damaged_closed_keyframe", "I0 P2 B1 P4 B3 K5 P7 B6 P9 B8 I10 P11", kByOrder, count(12), {{"B8", "I0"}}},
    {"damaged_open_keyframe", "I0 P4 B2 B1 B3 P7 B5 B6 K10 B8 B9 P13 B11 B12", kByOrder, count(14),
     {{"B11", "I0"}}},
};

class Placement : public ::testing::TestWithParam<Case> {};

// Each frame shows the picture of its own number; a decode starts where the
// picture can be had right.
TEST_P(Placement, ShowsEachFrameInDisplayOrder)
{
    const Case& c = GetParam();
    Stream s(c.stream, c.display, c.everyChunkMarked);
    EXPECT_EQ(s.shown(), c.frames);
    for (const auto& [picture, key] : c.start)
        EXPECT_EQ(s.name(s.placement.sessionStart(s.rankOf(picture))), key) << picture;
}

INSTANTIATE_TEST_SUITE_P(Streams, Placement, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A decode begun at an open-GOP keyframe cannot give its leading pictures;
// one begun a keyframe earlier can, and places every picture by its chunk.
TEST(Placement, LeadingPicturesOfAFreshStartAreNotPlaced)
{
    Stream s("I0 P3 B1 B2 P6 B4 B5 I9 B7 B8 P12 B10 B11", kAnchors);
    const int32_t key = s.rankOf("I9");
    std::vector<int32_t> leading = s.placement.leadingPictures(key);
    ASSERT_EQ(leading.size(), 2u);
    EXPECT_EQ(s.name(leading[0]), "B7");
    EXPECT_EQ(s.name(leading[1]), "B8");
    EXPECT_EQ(s.placement.slotIn(key, s.rankOf("B7")), std::nullopt);
    EXPECT_EQ(s.placement.slotIn(key, s.rankOf("I9")), 9);
    EXPECT_EQ(s.placement.slotIn(key, s.rankOf("B10")), 10);
    EXPECT_EQ(s.placement.slotIn(0, s.rankOf("B7")), 7);
    EXPECT_EQ(s.placement.slotIn(0, s.rankOf("P6")), 6);
    EXPECT_TRUE(s.placement.leadingPictures(0).empty());
}

// Without a reader decoding order is display order, and outside the stream
// there are no frames.
TEST(Placement, WithoutReorderingFramesFollowTheIndex)
{
    std::vector<ChunkRef> chunks(6);
    for (size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].size = i == 0 || i == 3 ? 0 : 10;
        chunks[i].keyframe = i == 4;
    }
    FramePlacement p(chunks, 5, Keyframes::FromIndex);
    std::vector<int32_t> sources;
    for (int32_t n = 0; n < 5; ++n) sources.push_back(p.frameAt(n)->source);
    EXPECT_EQ(sources, (std::vector<int32_t>{0, 0, 1, 1, 2}));
    EXPECT_EQ(p.frameAt(5), std::nullopt);  // beyond the header's length
    EXPECT_EQ(p.frameAt(-1), std::nullopt);
    EXPECT_EQ(p.sessionStart(1), 0);  // ranks: the non-empty chunks
    EXPECT_EQ(p.sessionStart(3), 2);
    FramePlacement empty(std::vector<ChunkRef>(3), 3, Keyframes::FromIndex);
    EXPECT_EQ(empty.frameAt(1), std::nullopt);
}

// Reading a group again, or another group, starts a new pass: values of two
// passes are never compared.
TEST(Placement, ReadsEachGroupInOnePass)
{
    Stream s("I0 P3 B1 B2 I6 B4 B5 P9 B7 B8 I12 B10 B11 P14 B13", kByOrder);
    EXPECT_EQ(s.shown(), count(15));
    for (int32_t slot : {13, 2, 8, 0, 11})
        EXPECT_EQ(s.pictures.at(size_t(s.placement.frameAt(slot)->source)).label, slot);
}

}  // namespace
