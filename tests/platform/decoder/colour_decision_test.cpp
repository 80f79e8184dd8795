/*
 * Checks how the facts of a picture and the tags of its stream are turned into a colour
 * conversion; no pixels are converted. Rows of hand-made facts go through decideColours() and are
 * compared with the path, values and origins expected of them. Further tests pass such decisions
 * on to withinScaler(), for the fallback, and to describe(), for the text shown to the user.
 * factsOf(), which supplies the facts for real pictures, is tested on an AVFrame filled in by
 * hand.
 */
#include "platform/decoder/picture/colour_decision.h"

#include "platform/decoder/ffmpeg_util.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include <gtest/gtest.h>

using decoder::ColourConversion;
using decoder::ColourFacts;
using decoder::ColourPath;
using decoder::ColourTags;
using decoder::Origin;
using decoder::StreamColours;

namespace {

// Planar YUV is what most rows need. Packed, RGB and full-range formats are spelled out in their
// rows, since this helper has no argument for them.
ColourFacts yuv(int width, int height, ColourTags own = {}, int depth = 8)
{
    return {.width = width, .height = height, .depth = depth, .planar = true, .own = own};
}

// The numbers are code points, not indexes: matrix and primaries 1 stand for BT.709 and 9 for
// BT.2020. For chroma, 0 is left and 1 is the centre.
struct Expected {
    ColourPath path;
    int matrix;
    Origin matrixFrom;
    bool fullRange;
    int primaries;
    int chroma;
    Origin chromaFrom;
    // In cd/m2, and 0 in the rows that are not tone-mapped.
    double peak = 0;
};

struct Case {
    const char* name;
    ColourFacts picture;
    StreamColours stream;
    Expected out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// kTagged is also the origin expected for the matrix of RGB pictures, which follows from their
// format and not from a tag.
constexpr Origin kTagged = Origin::Picture, kBox = Origin::Container, kGuess = Origin::Guess;
constexpr ColourPath kScaler = ColourPath::Scaler, kPrecise = ColourPath::Precise, kToneMap = ColourPath::ToneMap;
// BT.2020 matrix and primaries with the PQ transfer. It carries no light levels; rows that need
// them change a copy inside a lambda.
const ColourTags kPq{.matrix = 9, .primaries = 9, .transfer = 16};

// Each property is settled by itself: tagged_709_at_sd takes its matrix from the tag but still
// guesses primaries 6 from the size. Tags are optional values, so a false or 0 counts as given: in
// picture_over_container the picture's limited range and left chroma beat the container's full
// range and centre. Row names become test names and must be unique, made of letters, digits and
// underscores.
const Case kCases[] = {
    // The guess follows the size: HD from 1280 wide or over 576 lines.
    {"hd_by_width", yuv(1280, 32), {}, {kScaler, 1, kGuess, false, 1, 0, kGuess}},
    {"hd_by_height", yuv(320, 578), {}, {kScaler, 1, kGuess, false, 1, 0, kGuess}},
    {"wide_sd", yuv(1279, 576), {}, {kScaler, 5, kGuess, false, 5, 0, kGuess}},
    {"pal", yuv(720, 576), {}, {kScaler, 5, kGuess, false, 5, 0, kGuess}},
    {"ntsc", yuv(720, 480), {}, {kScaler, 6, kGuess, false, 6, 0, kGuess}},
    {"small", yuv(64, 48), {}, {kScaler, 6, kGuess, false, 6, 0, kGuess}},
    // Tags win over the guess; the picture's own over the container's.
    {"tagged_601_at_hd", yuv(1920, 1080, {.matrix = 6, .primaries = 6}), {}, {kScaler, 6, kTagged, false, 6, 0, kGuess}},
    {"tagged_709_at_sd", yuv(64, 48, {.matrix = 1}), {}, {kScaler, 1, kTagged, false, 6, 0, kGuess}},
    {"container_when_picture_silent", yuv(1920, 1080), {.container = {.matrix = 5, .fullRange = true, .chromaLocation = 2}},
     {kScaler, 5, kBox, true, 1, 2, kBox}},
    {"picture_over_container", yuv(64, 48, {.matrix = 1, .fullRange = false, .chromaLocation = 0}),
     {.container = {.matrix = 5, .fullRange = true, .chromaLocation = 1}}, {kScaler, 1, kTagged, false, 6, 0, kTagged}},
    // A number no standard gives (a damaged header's) is no tag.
    {"unknown_matrix_guessed", yuv(1920, 1080, {.matrix = 99, .primaries = 3}), {.container = {.matrix = 2}},
     {kScaler, 1, kGuess, false, 1, 0, kGuess}},
    // The format's own full range (JPEG's) counts as the picture's tag. JPEG
    // is BT.601 at any size, full range, its chroma in the centre, as JFIF says.
    {"jpeg_format", {.width = 1920, .height = 1080, .planar = true, .fullRangeFormat = true}, {},
     {kScaler, 1, kGuess, true, 1, 0, kGuess}},
    {"jpeg_codec", yuv(1920, 1080), decoder::codecColours("mjpeg"), {kScaler, 5, kGuess, true, 1, 1, kGuess}},
    {"mpeg1_sites_in_the_centre", yuv(352, 288), decoder::codecColours("mpeg1video"),
     {kScaler, 6, kGuess, false, 6, 1, kGuess}},
    {"h264_sites_left", yuv(352, 288), decoder::codecColours("h264"), {kScaler, 6, kGuess, false, 6, 0, kGuess}},
    // The scaler's matrices at 8 bits; other matrices, deeper samples and other primaries through zimg.
    {"ycgco", yuv(64, 48, {.matrix = 8}), {}, {kPrecise, 8, kTagged, false, 6, 0, kGuess}},
    {"ten_bits", yuv(1920, 1080, {}, 10), {}, {kPrecise, 1, kGuess, false, 1, 0, kGuess}},
    {"bt2020_sdr", yuv(3840, 2160, {.matrix = 9, .primaries = 9, .transfer = 14}, 10), {},
     {kPrecise, 9, kTagged, false, 9, 0, kGuess}},
    {"packed_ten_bits_stay_with_the_scaler", {.width = 64, .height = 48, .depth = 10}, {},
     {kScaler, 6, kGuess, false, 6, 0, kGuess}},
    {"rgb", {.width = 64, .height = 48, .rgb = true}, {}, {kScaler, 0, kTagged, true, 6, 0, kGuess}},
    {"deep_planar_rgb", {.width = 64, .height = 48, .depth = 12, .rgb = true, .planar = true}, {},
     {kPrecise, 0, kTagged, true, 6, 0, kGuess}},
    // HDR: the peak from MaxCLL, else the mastering display, else the transfer's.
    {"pq_max_cll", yuv(3840, 2160, [] { ColourTags t = kPq; t.masteringPeak = 4000; t.maxContentLight = 1000; return t; }(), 10),
     {}, {kToneMap, 9, kTagged, false, 9, 0, kGuess, 1000}},
    {"pq_mastering", yuv(3840, 2160, [] { ColourTags t = kPq; t.masteringPeak = 4000; return t; }(), 10), {},
     {kToneMap, 9, kTagged, false, 9, 0, kGuess, 4000}},
    {"pq_container_light", yuv(3840, 2160, kPq, 10), {.container = {.maxContentLight = 600}},
     {kToneMap, 9, kTagged, false, 9, 0, kGuess, 600}},
    {"pq_untold", yuv(3840, 2160, kPq, 10), {}, {kToneMap, 9, kTagged, false, 9, 0, kGuess, 10000}},
    {"pq_dimmer_than_sdr_white", yuv(3840, 2160, [] { ColourTags t = kPq; t.maxContentLight = 80; return t; }(), 10), {},
     {kToneMap, 9, kTagged, false, 9, 0, kGuess, decoder::kSdrWhite}},
    {"hlg_from_container", yuv(1920, 1080, {}, 10), {.container = {.matrix = 9, .primaries = 9, .transfer = 18}},
     {kToneMap, 9, kBox, false, 9, 0, kGuess, 1000}},
};

class ColourDecision : public ::testing::TestWithParam<Case> {};

// Origins are compared for matrix and chroma; for range and primaries the table checks the value
// alone.
TEST_P(ColourDecision, FollowsTagsThenGuesses)
{
    const Case& c = GetParam();
    const ColourConversion d = decoder::decideColours(c.picture, c.stream);
    EXPECT_EQ(d.path, c.out.path);
    EXPECT_EQ(d.matrix.value, c.out.matrix);
    EXPECT_EQ(d.matrix.origin, c.out.matrixFrom);
    EXPECT_EQ(d.fullRange.value, c.out.fullRange);
    EXPECT_EQ(d.primaries.value, c.out.primaries);
    EXPECT_EQ(d.chromaLocation.value, c.out.chroma);
    EXPECT_EQ(d.chromaLocation.origin, c.out.chromaFrom);
    EXPECT_DOUBLE_EQ(d.peak, c.out.peak);
    // Derived here instead of listed in each row. It is true for bt2020_sdr and false for ycgco,
    // whose primaries are 6, and also for the tone-mapped rows, although their primaries are 9.
    EXPECT_EQ(d.toBt709, d.path == kPrecise && (c.out.primaries == 9));
}

INSTANTIATE_TEST_SUITE_P(Table, ColourDecision, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Where zimg or the filters fail, the scaler converts with what it knows.
TEST(ColourDecision, FallsBackToTheScalersMatrices)
{
    const ColourConversion ycgco = decoder::withinScaler(decoder::decideColours(yuv(64, 48, {.matrix = 8}), {}));
    EXPECT_EQ(ycgco.path, kScaler);
    // Matrix 8 gives way to 5, not to the 6 that a picture of 64x48 gets as a guess.
    EXPECT_EQ(ycgco.matrix.value, 5);
    const ColourConversion pq = decoder::withinScaler(decoder::decideColours(yuv(3840, 2160, kPq, 10), {}));
    EXPECT_EQ(pq.path, kScaler);
    // Matrix 9 survives the fallback, unlike 8 above; what changes is the path, from tone mapping
    // to the scaler.
    EXPECT_EQ(pq.matrix.value, 9);
}

// What a decoder puts on a picture is read as its own tags; what it leaves
// unspecified is not.
TEST(ColourFactsOfAPicture, ComeFromTheFrameAndItsSideData)
{
    // The frame gets no pixel buffers, so factsOf() has to manage with its fields and side data.
    decoder::FramePtr f(av_frame_alloc());
    f->width = 1920;
    f->height = 1080;
    f->format = AV_PIX_FMT_YUV420P10LE;
    f->colorspace = AVCOL_SPC_BT2020_NCL;
    f->color_trc = AVCOL_TRC_SMPTE2084;
    f->color_range = AVCOL_RANGE_MPEG;
    f->chroma_location = AVCHROMA_LOC_TOPLEFT;
    f->interlaced_frame = 1;
    // The side data belongs to the frame and is freed with it, so the pointer must be neither
    // freed here nor used after the frame is gone.
    AVContentLightMetadata* light = av_content_light_metadata_create_side_data(f.get());
    ASSERT_NE(light, nullptr);
    light->MaxCLL = 1200;
    const ColourFacts facts = decoder::factsOf(f.get());
    EXPECT_EQ(facts.depth, 10);
    EXPECT_TRUE(facts.planar);
    EXPECT_FALSE(facts.rgb);
    EXPECT_EQ(facts.own.matrix, 9);
    // The primaries were never set, and av_frame_alloc() leaves them unspecified, which has to
    // come out as no value instead of a number.
    EXPECT_EQ(facts.own.primaries, std::nullopt);
    EXPECT_EQ(facts.own.transfer, 16);
    EXPECT_EQ(facts.own.fullRange, false);
    // FFmpeg's enum starts with "unspecified" at 0, so its top-left is 3; the facts count one
    // lower, with left as 0.
    EXPECT_EQ(facts.own.chromaLocation, 2);
    EXPECT_EQ(facts.own.interlaced, true);
    EXPECT_EQ(facts.own.maxContentLight, 1200.0);
    EXPECT_EQ(facts.own.masteringPeak, std::nullopt);

    // The same frame is used again, and fields not set here keep their values from above.
    f->format = AV_PIX_FMT_YUVJ420P;
    f->color_range = AVCOL_RANGE_UNSPECIFIED;
    f->interlaced_frame = 0;
    const ColourFacts jpeg = decoder::factsOf(f.get());
    EXPECT_TRUE(jpeg.fullRangeFormat);
    // Full range known from the pixel format is reported in fullRangeFormat, while the tag itself
    // stays empty.
    EXPECT_EQ(jpeg.own.fullRange, std::nullopt);
    // A cleared interlaced flag is read as nothing said, not as a tag for progressive.
    EXPECT_EQ(jpeg.own.interlaced, std::nullopt);
    f->format = AV_PIX_FMT_P010LE;  // chroma interleaved, samples in the high bits: not for zimg
    EXPECT_FALSE(decoder::factsOf(f.get()).planar);
}

// What --info shows: each value, and where it came from.
TEST(ColourDescription, SaysWhatWasTaggedAndWhatGuessed)
{
    // One picture tag and one container tag, with the rest left open, bring all three origins into
    // a single description.
    const ColourConversion d = decoder::decideColours(yuv(1920, 1080, {.matrix = 1}), {.container = {.fullRange = false}});
    EXPECT_EQ(d.describe(), "matrix bt709 (tagged), range limited (container), primaries bt709 (guessed), "
                            "transfer bt709 (guessed), chroma left (guessed), scan progressive (guessed)");
    const ColourConversion hdr = decoder::decideColours(yuv(3840, 2160, kPq, 10), {});
    EXPECT_NE(hdr.describe().find("transfer smpte2084 (tagged)"), std::string::npos);
    // Neither picture nor container gives a light level here, so the peak is the 10000 cd/m2 of
    // the PQ transfer, as in the pq_untold row.
    EXPECT_NE(hdr.describe().find("tone-mapped from 10000 cd/m2 to SDR BT.709"), std::string::npos);
}

}  // namespace
