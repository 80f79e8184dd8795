// The colours of paletted streams, read through the AVI library: the colour
// table lies right after the biSize bytes of the stream's header, whether the
// header is a BITMAPINFOHEADER or a longer successor, for raw rows and for
// run-length coded ones (which FFmpeg decodes) alike.
#include "platform/avifil32/avifil32.h"

#include "tests/support/fixtures/byte_out.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/paletted.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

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
        ASSERT_EQ(dib->biBitCount, 24);
        ASSERT_EQ(dib->biWidth, spec.width);
        ASSERT_EQ(dib->biHeight, spec.height);
        int wrong = 0;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                const int index = fixtures::PaletteIndex(spec, n, x, y);
                const uint32_t want = index < stored ? fixtures::PaletteColor(index) : 0;
                const uint32_t got = pixel(dib, x, y);
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << "frame " << n << " (" << x << ", " << y << ") entry " << index << ": " << std::hex
                                  << got << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, PaletteColours, testing::ValuesIn(kCases),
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
