// The stills of paletted videos carry the colours of the stream's own table,
// also behind a header longer than a BITMAPINFOHEADER, and each still those
// of the palette in force at its frame, after the changes before it; djpeg
// is the judge.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/platform/imageview/jpeg_tools.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/paletted.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>


namespace batch_test {
namespace {

using fixtures::PaletteCoding;
using fixtures::PalettedSpec;

struct StillCase {
    const char* name;
    PalettedSpec spec;
};

void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

// Squares of 16 pixels, one colour each, so that the JPEG keeps the colour
// at their middle.
const StillCase kStills[] = {
    {"raw8_v5_header", {.headerSize = 124, .width = 64, .height = 48, .block = 16}},
    {"rle8_v5_header", {.coding = PaletteCoding::Rle, .headerSize = 124, .width = 64, .height = 48, .block = 16}},
    {"rle8_v4_header_some_colours",
     {.coding = PaletteCoding::Rle, .headerSize = 108, .colorsUsed = 20, .width = 64, .height = 48, .block = 16}},
    // A change before frame 1, a partial one before the repeated frame 4.
    {"raw8_palette_changes",
     {.width = 64, .height = 48, .frames = 6, .block = 16, .changes = {{1, 0, 0}, {4, 4, 6}}, .repeats = {4}}},
    {"rle8_palette_changes_on_delta_frames",
     {.coding = PaletteCoding::Rle, .width = 64, .height = 48, .frames = 6, .block = 16,
      .changes = {{2, 0, 0}, {4, 4, 6}}, .repeats = {3, 4}, .emptyRepeats = false}},
};

class BatchPalette : public testing::TestWithParam<StillCase> {};

TEST_P(BatchPalette, StillsHaveTheTablesColours)
{
    const PalettedSpec& spec = GetParam().spec;
    testing_support::TempDir clips, frames, scratch;
    const std::string clip = clips.file("paletted.avi");
    fixtures::writeFile(clip, fixtures::writeAvi(fixtures::PalettedLayout(spec)));

    const Finished run = RunBatch({"--quality", "100", clip, frames.path().string()}, scratch.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> names = FileNames(frames.path());
    ASSERT_EQ(names.size(), size_t(spec.frames));
    for (int f = 0; f < spec.frames; ++f) {
        const std::string ppm = scratch.file("still.ppm");
        jpeg_tools::run("djpeg -outfile '" + ppm + "' '" + (frames.path() / names[size_t(f)]).string() + "'");
        const jpeg_tools::Pnm still = jpeg_tools::readPnm(ppm);
        ASSERT_EQ(still.channels, 3);
        ASSERT_EQ(still.width, spec.width);
        ASSERT_EQ(still.height, spec.height);
        for (int y = spec.block / 2; y < spec.height; y += spec.block)
            for (int x = spec.block / 2; x < spec.width; x += spec.block) {
                const uint32_t want = fixtures::ShownColour(spec, f, x, y);
                const uint8_t* got = &still.pixels[(size_t(y) * size_t(spec.width) + size_t(x)) * 3];
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(got[ch], int(want >> (16 - 8 * ch)) & 0xff, 8)
                        << names[size_t(f)] << " (" << x << ", " << y << ") channel " << ch;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, BatchPalette, testing::ValuesIn(kStills),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace batch_test
