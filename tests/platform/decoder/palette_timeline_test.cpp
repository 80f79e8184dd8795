// The palette in force at a frame: the stream's own table, then every whole
// change before the frame, in order; a change cut short or reaching past the
// 256th entry changes nothing. Requests in any order give what applying the
// changes one by one from the start gives.
#include "platform/decoder/placement/palette_timeline.h"

#include "tests/support/fixtures/avi_writer.h"
#include "tests/support/fixtures/byte_out.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using decoder::Palette;
using decoder::PaletteTimeline;

uint32_t tableColour(int i) { return 0x010101u * uint32_t(i); }
uint32_t newColour(int i) { return 0xff0000u | uint32_t(255 - i) << 8 | uint32_t(i / 2); }

// An 8-bit stream whose table holds all 256 entries.
decoder::VideoTrack paletted()
{
    fixtures::Out table;
    for (int i = 0; i < 256; ++i) table.u32(tableColour(i));
    decoder::VideoTrack track;
    track.format = fixtures::bitmapInfo(4, 4, 8, 0, 256, table.bytes);
    return track;
}

// AVIPALCHANGE giving entries first.. the new colours; wFlags and peFlags set,
// as they mean nothing here.
std::vector<uint8_t> change(int first, int count, size_t entries)
{
    fixtures::Out o;
    o.u8(uint8_t(first));
    o.u8(uint8_t(count));
    o.u16(0x1234);
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t c = newColour(first + int(i));
        o.u8(uint8_t(c >> 16));
        o.u8(uint8_t(c >> 8));
        o.u8(uint8_t(c));
        o.u8(0x05);
    }
    return o.bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t less)
{
    bytes.resize(bytes.size() - less);
    return bytes;
}

std::vector<uint8_t> padded(std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.end(), 8, 0xee);
    return bytes;
}

struct ChangeCase {
    const char* name;
    std::vector<uint8_t> data;
    int first, end;  // the entries it changes; first == end: none
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"two_entries", change(5, 2, 2), 5, 7},
    {"all_entries_as_a_count_of_zero", change(0, 0, 256), 0, 256},
    {"the_last_entry", change(255, 1, 1), 255, 256},
    {"longer_than_its_entries", padded(change(9, 3, 3)), 9, 12},
    {"past_the_last_entry", change(255, 2, 2), 0, 0},
    {"all_entries_from_the_second", change(1, 0, 255), 0, 0},
    {"cut_short_in_its_last_entry", cut(change(5, 2, 2), 1), 0, 0},
    {"its_header_only", change(5, 2, 0), 0, 0},
    {"shorter_than_its_header", cut(change(5, 2, 0), 2), 0, 0},
    {"empty", {}, 0, 0},
};

class OneChange : public testing::TestWithParam<ChangeCase> {
protected:
    testing_support::TempDir dir;
};

TEST_P(OneChange, ChangesItsWholeEntriesOnly)
{
    const ChangeCase& c = GetParam();
    const std::string path = dir.file("changes");
    std::vector<uint8_t> file(16, 0xaa);  // something before it, so its offset is no 0
    file.insert(file.end(), c.data.begin(), c.data.end());
    fixtures::writeFile(path, file);
    const decoder::FileReader reader(path);
    decoder::VideoTrack track = paletted();
    track.paletteChanges.push_back({2, uint32_t(c.data.size()), 16});
    PaletteTimeline palettes(reader, track);

    EXPECT_EQ(palettes.changesBefore(1), 0u);
    EXPECT_EQ(palettes.changesBefore(2), 1u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(palettes.after(0)[size_t(i)], tableColour(i)) << "entry " << i;
    const Palette& changed = palettes.after(1);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(changed[size_t(i)], i >= c.first && i < c.end ? newColour(i) : tableColour(i)) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Changes, OneChange, testing::ValuesIn(kChanges),
                         [](const auto& p) { return std::string(p.param.name); });

// More changes than palettes are kept on the way: change k gives entry k % 256
// colour k, two of them before each frame.
TEST(ManyChanges, AnyOrderOfRequestsGivesTheChangesAppliedInOrder)
{
    constexpr int kChanges = 6000;
    testing_support::TempDir dir;
    const std::string path = dir.file("changes");
    fixtures::Out file;
    decoder::VideoTrack track = paletted();
    for (int k = 0; k < kChanges; ++k) {
        track.paletteChanges.push_back({uint32_t(k / 2), 8, file.pos()});
        file.u8(uint8_t(k % 256));
        file.u8(1);
        file.u16(0);
        file.u32(uint32_t(k));  // red, green, blue: k's low bytes
    }
    fixtures::writeFile(path, file.bytes);
    const decoder::FileReader reader(path);
    PaletteTimeline palettes(reader, track);

    auto expected = [](int changes, int i) {
        const int last = changes - 1 - ((changes - 1 - i) % 256 + 256) % 256;  // the last change of entry i
        if (last < 0) return tableColour(i);
        return uint32_t(last & 0xff) << 16 | uint32_t((last >> 8) & 0xff) << 8 | uint32_t((last >> 16) & 0xff);
    };
    std::vector<int> requests(kChanges + 1);
    std::iota(requests.begin(), requests.end(), 0);
    const unsigned seed = 20261222;
    std::shuffle(requests.begin(), requests.end(), std::mt19937(seed));
    requests.resize(400);
    for (int changes : requests) {
        const Palette& p = palettes.after(size_t(changes));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(p[size_t(i)], expected(changes, i)) << changes << " changes, entry " << i << ", seed " << seed;
    }
    EXPECT_EQ(palettes.changesBefore(0), 2u);
    EXPECT_EQ(palettes.changesBefore(100), 202u);
    EXPECT_EQ(palettes.changesBefore(kChanges), size_t(kChanges));
    EXPECT_EQ(palettes.changesBefore(-1), 0u);
}

}  // namespace
