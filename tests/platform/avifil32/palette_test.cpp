// The colours of paletted streams, read through the AVI library: the colour
// table lies right after the biSize bytes of the stream's header, whether the
// header is a BITMAPINFOHEADER or a longer successor, for raw rows and for
// run-length coded ones (which FFmpeg decodes) alike; and every frame shows
// the palette in force at it, after the palette changes before it, however
// the frames are reached.
#include "platform/avifil32/avifil32.h"

#include "tests/support/fixtures/byte_out.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/paletted.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

using fixtures::PaletteChange;
using fixtures::PaletteCoding;
using fixtures::PalettedSpec;

namespace {

class Frames {
public:
    explicit Frames(const std::string& path)
    {
        if (AVIFileOpenA(&file_, path.c_str(), OF_READ, nullptr) != 0) return;
        if (AVIFileGetStream(file_, &stream_, streamtypeVIDEO, 0) != 0) return;
        frames_ = AVIStreamGetFrameOpen(stream_, nullptr);
    }
    ~Frames()
    {
        if (frames_) AVIStreamGetFrameClose(frames_);
        if (stream_) AVIStreamRelease(stream_);
        if (file_) AVIFileRelease(file_);
    }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    bool open() const { return frames_ != nullptr; }
    const AviBitmapInfoHeader* frame(int32_t n) const
    {
        return static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(frames_, n));
    }

private:
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
    PGETFRAME frames_ = nullptr;
};

// The pixel (x, y), counted from the top left, of a 24-bit bottom-up DIB, as 0xRRGGBB.
uint32_t pixel(const AviBitmapInfoHeader* dib, int x, int y)
{
    const size_t stride = (size_t(dib->biWidth) * 3 + 3) & ~size_t(3);
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize + 4 * size_t(dib->biClrUsed);
    const uint8_t* p = bits + stride * size_t(dib->biHeight - 1 - y) + 3 * size_t(x);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The pixels of frame n that are not `want(x, y)`, the first few reported.
template <typename Want>
int wrongPixels(const AviBitmapInfoHeader* dib, const PalettedSpec& spec, int32_t n, Want&& want)
{
    EXPECT_EQ(dib->biBitCount, 24);
    EXPECT_EQ(dib->biWidth, spec.width);
    EXPECT_EQ(dib->biHeight, spec.height);
    if (dib->biBitCount != 24 || dib->biWidth != spec.width || dib->biHeight != spec.height) return -1;
    int wrong = 0;
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const uint32_t expected = want(x, y), got = pixel(dib, x, y);
            if (got != expected && wrong++ < 3)
                ADD_FAILURE() << "frame " << n << " (" << x << ", " << y << "): " << std::hex << got << " instead of "
                              << expected;
        }
    return wrong;
}

struct PaletteCase {
    const char* name;
    PalettedSpec spec;
    std::optional<uint32_t> claimedHeaderSize{};  // a biSize other than the header's own size
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

constexpr PaletteCoding kRle = PaletteCoding::Rle;

const PaletteCase kCases[] = {
    {"raw8_info_header", {.headerSize = 40, .colorsUsed = 200}},
    {"raw8_info_header_all_colours", {.headerSize = 40}},
    {"raw8_v4_header", {.headerSize = 108, .colorsUsed = 200}},
    {"raw8_v5_header", {.headerSize = 124, .colorsUsed = 200}},
    {"raw8_v5_header_all_colours", {.headerSize = 124}},
    {"raw8_v3_header", {.headerSize = 56, .colorsUsed = 30}},
    {"raw8_header_with_extra_bytes", {.headerSize = 44, .colorsUsed = 30}},
    {"rle8_header_with_extra_bytes", {.coding = kRle, .headerSize = 64, .colorsUsed = 30, .block = 3}},
    {"raw4_v5_header_all_colours", {.bits = 4, .headerSize = 124}},
    {"raw4_v4_header", {.bits = 4, .headerSize = 108, .colorsUsed = 11}},
    {"raw1_v4_header_all_colours", {.bits = 1, .headerSize = 108}},
    {"rle8_info_header", {.coding = kRle, .headerSize = 40, .colorsUsed = 200, .block = 3}},
    {"rle8_v4_header", {.coding = kRle, .headerSize = 108, .colorsUsed = 200, .block = 3}},
    {"rle8_v5_header", {.coding = kRle, .headerSize = 124, .colorsUsed = 200, .block = 3}},
    {"rle8_v5_header_all_colours", {.coding = kRle, .headerSize = 124, .block = 2}},
    {"rle4_v5_header_all_colours", {.coding = kRle, .bits = 4, .headerSize = 124, .block = 3}},
    // A strf cut short in its table: the entries it lacks are black.
    {"raw8_v5_header_table_cut_short", {.headerSize = 124, .colorsUsed = 256, .storedColors = 40}},
    {"rle8_v5_header_table_cut_short", {.coding = kRle, .headerSize = 124, .storedColors = 40, .block = 3}},
    // A biSize that cannot be right, or one that counts the table in as
    // FFmpeg's writer counts what follows the 40 bytes: the table follows the
    // 40 bytes every such header has.
    {"raw8_table_counted_into_the_header_size", {.headerSize = 40, .colorsUsed = 200}, 40 + 4 * 200},
    {"rle8_table_counted_into_the_header_size", {.coding = kRle, .headerSize = 40, .colorsUsed = 200}, 40 + 4 * 200},
    {"raw8_header_size_past_the_strf", {.headerSize = 40, .colorsUsed = 200}, 0x10000},
    {"rle8_header_size_past_the_strf", {.coding = kRle, .headerSize = 40, .colorsUsed = 200}, 0x10000},
    {"raw8_header_size_too_small", {.headerSize = 40, .colorsUsed = 200}, 12},
};

class Library : public testing::Test {
protected:
    static void SetUpTestSuite() { AVIFileInit(); }
    static void TearDownTestSuite() { AVIFileExit(); }
    testing_support::TempDir dir;
};

class PaletteColours : public Library, public testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteColours, EveryPixelHasItsEntrysColour)
{
    const PaletteCase& c = GetParam();
    const PalettedSpec& spec = c.spec;
    fixtures::AviLayout layout = fixtures::PalettedLayout(spec);
    if (c.claimedHeaderSize) fixtures::put32(layout.streams[0].format, 0, *c.claimedHeaderSize);
    const std::string path = dir.file("paletted.avi");
    fixtures::writeFile(path, fixtures::writeAvi(layout));
    const int stored = spec.storedColors < 0 ? fixtures::PaletteColors(spec) : spec.storedColors;

    Frames frames(path);
    ASSERT_TRUE(frames.open());
    // Backwards too: a decode begun anew must find the same table.
    for (int32_t n : {0, 1, 2, 1, 0}) {
        const AviBitmapInfoHeader* dib = frames.frame(n);
        ASSERT_NE(dib, nullptr) << "frame " << n;
        EXPECT_EQ(wrongPixels(dib, spec, n, [&](int x, int y) {
                      const int index = fixtures::PaletteIndex(spec, n, x, y);
                      return index < stored ? fixtures::PaletteColor(index) : 0;
                  }),
                  0)
            << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, PaletteColours, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Palette changes. The fixture's model says what each frame shows: its
// picture's indices (a repeated frame's are those of the frame before) in the
// palette of the stream's table with every whole change before the frame.
enum class Damage {
    None,
    FirstChangeListedPastTheEnd,  // idx1 says the first change lies past the end of the file
    IndexCutOff,                  // the file ends inside idx1: the rest is found by a scan
};

enum class Writer { Ours, Ffmpeg };

struct ChangeCase {
    const char* name;
    PalettedSpec spec;
    bool idx1 = true;
    bool openDml = false;
    Damage damage = Damage::None;
    Writer writer = Writer::Ours;
};

size_t idx1Entries(const std::vector<uint8_t>& file)
{
    const std::string idx1 = "idx1";
    const auto at = std::find_end(file.begin(), file.end(), idx1.begin(), idx1.end());
    return at == file.end() ? file.size() : size_t(at - file.begin()) + 8;
}

// Points idx1's entry of the first palette change past the end of the file;
// the file then holds no such change, and the model is told so.
void listFirstChangePastTheEnd(std::vector<uint8_t>& file, PalettedSpec& model)
{
    for (size_t e = idx1Entries(file); e + 16 <= file.size(); e += 16)
        if (std::string(file.begin() + long(e), file.begin() + long(e) + 4) == "00pc") {
            fixtures::put32(file, e + 8, uint32_t(file.size()) + 64);
            model.changes.front().cutShort = true;
            return;
        }
    FAIL() << "no palette change in idx1";
}

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// A change before every `step`-th frame, each of other entries than the last.
std::vector<PaletteChange> changesThroughout(int frames, int step)
{
    std::vector<PaletteChange> changes;
    for (int f = step; f < frames; f += step) changes.push_back({f, (f * 37) % 200, 1 + (f * 11) % 56});
    return changes;
}

std::vector<int> everyFourthFrom(int first, int frames)
{
    std::vector<int> repeats;
    for (int f = first; f < frames; f += 4) repeats.push_back(f);
    return repeats;
}

const ChangeCase kChangeCases[] = {
    {"raw8_whole_change_before_frame_2", {.frames = 6, .changes = {{.beforeFrame = 2}}}},
    {"raw8_partial_change", {.frames = 6, .changes = {{.beforeFrame = 1, .first = 10, .count = 20}}}},
    {"raw8_two_changes", {.frames = 6, .changes = {{2, 0, 100}, {4, 50, 100}}}},
    // Applied in file order: the second overrides part of the first.
    {"raw8_two_changes_between_the_same_frames", {.frames = 6, .changes = {{3, 0, 60}, {3, 30, 60}}}},
    {"raw8_change_before_the_first_frame", {.frames = 4, .changes = {{0, 5, 30}}}},
    {"raw8_change_after_the_last_frame", {.frames = 4, .changes = {{2, 0, 40}, {4, 0, 0}}}},
    {"raw8_change_cut_short_changes_nothing", {.frames = 6, .changes = {{2, 0, 0, true}, {4, 7, 9}}}},
    {"raw8_change_claiming_entries_past_the_table_changes_nothing", {.frames = 5, .changes = {{2, 250, 10}, {3, 0, 9}}}},
    // Zero-length chunks repeat the picture before: same indices, new colours.
    {"raw8_change_then_repeated_frames", {.frames = 6, .changes = {{3, 0, 0}}, .repeats = {3, 4}}},
    {"raw4_partial_change", {.bits = 4, .frames = 6, .changes = {{2, 3, 5}}}},
    {"raw1_whole_change", {.bits = 1, .frames = 4, .changes = {{2, 0, 2}}}},
    {"raw8_changes_without_an_index", {.frames = 6, .changes = {{2, 0, 100}, {4, 50, 100}}}, false},
    // The OpenDML index lists the changes among the frames, under the frames' id.
    {"raw8_changes_in_an_opendml_index", {.frames = 6, .changes = {{2, 0, 100}, {4, 50, 100}}}, true, true},
    {"raw8_changes_in_an_opendml_index_only", {.frames = 6, .changes = {{1, 0, 0}, {4, 50, 100}}}, false, true},
    {"raw8_many_changes", {.frames = 60, .changes = changesThroughout(60, 1), .repeats = everyFourthFrom(3, 60)}},
    // More changes than palettes are kept along the way.
    {"raw8_thousands_of_changes", {.width = 8, .height = 4, .frames = 5000, .changes = changesThroughout(5000, 1)}},
    {"rle8_whole_change_before_frame_2", {.coding = kRle, .frames = 6, .block = 3, .changes = {{.beforeFrame = 2}}}},
    {"rle8_partial_change", {.coding = kRle, .frames = 6, .block = 2, .changes = {{1, 10, 20}}}},
    // A delta frame keeps the picture's indices; the decoder is given the
    // change with it, also when a decode starts at the keyframe before it.
    {"rle8_change_on_a_delta_frame",
     {.coding = kRle, .frames = 6, .block = 3, .changes = {{3, 0, 0}}, .repeats = {2, 3, 4}, .emptyRepeats = false}},
    {"rle8_change_then_an_empty_frame", {.coding = kRle, .frames = 6, .block = 3, .changes = {{3, 0, 0}}, .repeats = {3}}},
    {"rle4_two_changes", {.coding = kRle, .bits = 4, .frames = 6, .block = 3, .changes = {{1, 0, 8}, {4, 4, 12}}}},
    {"rle8_changes_in_an_opendml_index", {.coding = kRle, .frames = 6, .block = 3, .changes = {{2, 0, 0}, {4, 9, 9}}},
     true, true},
    {"raw8_change_listed_past_the_end_of_the_file", {.frames = 5, .changes = {{2, 0, 0}, {3, 9, 9}}}, true, false,
     Damage::FirstChangeListedPastTheEnd},
    {"rle8_change_listed_past_the_end_of_the_file",
     {.coding = kRle, .frames = 5, .block = 3, .changes = {{2, 0, 0}, {3, 9, 9}}}, true, false,
     Damage::FirstChangeListedPastTheEnd},
    // FFmpeg's writer: whole palettes (bNumEntries 0), raw rows top-down.
    {"raw8_changes_written_by_ffmpeg", {.frames = 6, .changes = {{2, 0, 100}, {4, 50, 100}}}, true, false, Damage::None,
     Writer::Ffmpeg},
    {"rle8_changes_written_by_ffmpeg", {.coding = kRle, .frames = 6, .block = 3, .changes = {{2, 0, 0}, {4, 9, 9}}},
     true, false, Damage::None, Writer::Ffmpeg},
    {"rle4_changes_written_by_ffmpeg",
     {.coding = kRle, .bits = 4, .frames = 6, .block = 3, .changes = {{1, 0, 8}, {4, 4, 12}}}, true, false,
     Damage::None, Writer::Ffmpeg},
    // A recording cut off in its index: the changes it lists and those a scan
    // finds after its last frame, each once.
    {"raw8_changes_with_the_index_cut_off", {.frames = 12, .changes = changesThroughout(12, 2)}, true, false,
     Damage::IndexCutOff},
    {"rle8_changes_with_the_index_cut_off",
     {.coding = kRle, .frames = 12, .block = 3, .changes = {{3, 0, 0}, {6, 30, 20}, {6, 40, 5}, {9, 45, 30}},
      .repeats = {4, 7}, .emptyRepeats = false},
     true, false, Damage::IndexCutOff},
    {"rle8_changes_and_deltas_throughout",
     {.coding = kRle, .frames = 60, .block = 2, .changes = changesThroughout(60, 3), .repeats = everyFourthFrom(1, 60),
      .emptyRepeats = false}},
};

class PaletteChanges : public Library, public testing::WithParamInterface<ChangeCase> {
protected:
    void walk(const std::string& path, const PalettedSpec& spec, const std::vector<int32_t>& order, const char* how)
    {
        Frames frames(path);
        ASSERT_TRUE(frames.open());
        for (int32_t n : order) {
            const AviBitmapInfoHeader* dib = frames.frame(n);
            ASSERT_NE(dib, nullptr) << how << ", frame " << n;
            EXPECT_EQ(wrongPixels(dib, spec, n, [&](int x, int y) { return fixtures::ShownColour(spec, n, x, y); }), 0)
                << how << ", frame " << n;
        }
        // The changes are no frames.
        EXPECT_EQ(frames.frame(spec.frames), nullptr);
    }
};

TEST_P(PaletteChanges, EachFrameShowsThePaletteInForceAtIt)
{
    const ChangeCase& c = GetParam();
    fixtures::AviLayout layout = fixtures::PalettedLayout(c.spec);
    layout.writeIndex = c.idx1;
    layout.openDmlIndex = c.openDml;
    const std::string path = dir.file("changes.avi");
    std::vector<uint8_t> file = c.writer == Writer::Ffmpeg ? fixtures::PalettedByFfmpeg(c.spec) : fixtures::writeAvi(layout);
    PalettedSpec model = c.spec;
    if (c.damage == Damage::FirstChangeListedPastTheEnd) ASSERT_NO_FATAL_FAILURE(listFirstChangePastTheEnd(file, model));
    if (c.damage == Damage::IndexCutOff) {
        const size_t entries = idx1Entries(file);
        ASSERT_LT(entries, file.size());
        file.resize(entries + (file.size() - entries) / 32 * 16 + 7);
    }
    fixtures::writeFile(path, file);

    std::vector<int32_t> forwards(size_t(c.spec.frames));
    std::iota(forwards.begin(), forwards.end(), 0);
    const std::vector<int32_t> backwards(forwards.rbegin(), forwards.rend());
    const unsigned seed = 20261222;
    std::vector<int32_t> shuffled = forwards;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    walk(path, model, forwards, "forwards");
    walk(path, model, backwards, "backwards");
    walk(path, model, shuffled, ("shuffled with seed " + std::to_string(seed)).c_str());
}

INSTANTIATE_TEST_SUITE_P(Changes, PaletteChanges, testing::ValuesIn(kChangeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// BI_BITFIELDS: after a BITMAPINFOHEADER the three masks follow it; a
// BITMAPV4HEADER or V5 holds them itself, at the same place.
struct MaskCase {
    const char* name;
    uint16_t bits;
    uint32_t headerSize;
    std::array<uint32_t, 3> masks;  // red, green, blue
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

const MaskCase kMaskCases[] = {
    {"rgb565_info_header", 16, 40, {0xf800, 0x07e0, 0x001f}},
    {"rgb565_v4_header", 16, 108, {0xf800, 0x07e0, 0x001f}},
    {"rgb565_v5_header", 16, 124, {0xf800, 0x07e0, 0x001f}},
    {"xbgr32_v5_header", 32, 124, {0x0000ff, 0x00ff00, 0xff0000}},
};

// Each channel off or full, so that every mask gives exact colours.
uint32_t maskColour(int i) { return (i & 1 ? 0xff0000u : 0) | (i & 2 ? 0x00ff00u : 0) | (i & 4 ? 0x0000ffu : 0); }

class MaskColours : public Library, public testing::WithParamInterface<MaskCase> {};

TEST_P(MaskColours, EveryPixelHasItsColour)
{
    const MaskCase& c = GetParam();
    constexpr int kWidth = 9, kHeight = 4;
    fixtures::Out masks;
    for (uint32_t m : c.masks) masks.u32(m);
    const bool own = c.headerSize > 40;  // the header holds the masks
    const std::vector<uint8_t> info = fixtures::bitmapInfo(kWidth, kHeight, c.bits, 3, 0, own ? std::vector<uint8_t>{} : masks.bytes);
    fixtures::AviLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.streams.push_back({"vids", 0, 1, 25, 0, 0, own ? fixtures::LongerHeader(info, c.headerSize, c.masks) : info, "db"});
    fixtures::Out rows;
    const size_t stride = ((size_t(kWidth) * c.bits + 31) / 32) * 4;
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t colour = maskColour(x + (kHeight - 1 - row));
            uint32_t p = 0;
            for (int ch = 0; ch < 3; ++ch)
                if ((colour >> (16 - 8 * ch)) & 0xff) p |= c.masks[size_t(ch)];
            if (c.bits == 16) rows.u16(uint16_t(p)); else rows.u32(p);
        }
        rows.bytes.resize(stride * size_t(row + 1), 0);
    }
    layout.chunks.push_back({0, rows.bytes, true});
    const std::string path = dir.file("bitfields.avi");
    fixtures::writeFile(path, fixtures::writeAvi(layout));

    Frames frames(path);
    ASSERT_TRUE(frames.open());
    const AviBitmapInfoHeader* dib = frames.frame(0);
    ASSERT_NE(dib, nullptr);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(pixel(dib, x, y), maskColour(x + y)) << std::hex << "(" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(Headers, MaskColours, testing::ValuesIn(kMaskCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
