/*
 * Turns a decoded frame into facts, settles each colour property separately, then picks the
 * converter for the result. factsOf() reads the frame's tags, codecColours() gives the codec's
 * habits, and decideColours() joins both with the container's tags through pick(), which also
 * records where a value came from. The path is chosen after the colours because pathOf() reads the
 * settled matrix, primaries and transfer. withinScaler() falls back from a finished decision, and
 * describe() puts one into words. Nothing here keeps state between pictures.
 */
#include "platform/decoder/picture/colour_decision.h"

#include "platform/decoder/ffmpeg_util.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace decoder {
namespace {

constexpr int kBt709 = 1, kBt470bg = 5, kSmpte170m = 6, kSmpte240m = 7;
constexpr int kPq = 16, kHlg = 18;
constexpr int kChromaLeft = 0, kChromaCentre = 1;
constexpr double kBrightestPq = 10000, kHlgPeak = 1000;

template <typename T>
bool oneOf(const T& value, std::initializer_list<T> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The codes zimg and FFmpeg's filters can convert from; anything else a
// stream writes (unspecified, reserved, or a damaged header's number) is no tag.
bool knownMatrix(int m) { return oneOf(m, {1, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14}); }
bool knownPrimaries(int p) { return oneOf(p, {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22}); }
bool knownTransfer(int t) { return oneOf(t, {1, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18}); }
bool knownChroma(int c) { return c >= 0 && c <= 5; }
bool anyValue(bool) { return true; }

// The matrices swscale has coefficients for (BT.2020's constant-luminance
// form is no matrix at all, and goes to zimg).
bool scalerKnows(int matrix) { return oneOf(matrix, {1, 4, 5, 6, 7, 9}); }

// Players show BT.709 and BT.601 pictures on the display as they stand: the
// primaries are close, and which of them an untagged picture has is a guess.
// Others are adapted to the display's.
bool shownAsTheyStand(int primaries) { return oneOf(primaries, {kBt709, kBt470bg, kSmpte170m, kSmpte240m}); }

// A tag that is present but fails the check counts as absent, so it cannot hide a usable one
// further down: a picture matrix of 3 with a container matrix of 9 gives 9 from the container. The
// guess is not checked, so callers must pass a valid one.
template <typename T, typename Valid>
Decided<T> pick(const std::optional<T>& own, const std::optional<T>& container, T guess, Valid valid)
{
    if (own && valid(*own)) return {*own, Origin::Picture};
    if (container && valid(*container)) return {*container, Origin::Container};
    return {guess, Origin::Guess};
}

// As players guess: HD sizes are BT.709, smaller ones BT.601, of the 625-line
// system above 480 lines and of the 525-line one at 480 and below.
int guessedSystem(const ColourFacts& p)
{
    // Either side can make a picture HD: 1280x544 is BT.709 by its width alone. 720x576 falls to
    // the 625-line system and 720x480 to the 525-line one.
    if (p.width >= 1280 || p.height > 576) return kBt709;
    return p.height > 480 ? kBt470bg : kSmpte170m;
}

double peakOf(const ColourFacts& p, const StreamColours& s, int transfer)
{
    // The first positive level wins: the picture's before the container's, and the content's own
    // peak before the mastering display's. The clamp keeps the peak from falling below SDR white,
    // so a MaxCLL of 100 becomes 203. With no usable level, PQ takes 10000 and HLG 1000.
    for (const std::optional<double>& light : {p.own.maxContentLight, p.own.masteringPeak,
                                               s.container.maxContentLight, s.container.masteringPeak})
        if (light && *light > 0) return std::clamp(*light, kSdrWhite, kBrightestPq);
    return transfer == kPq ? kBrightestPq : kHlgPeak;
}

ColourPath pathOf(const ColourFacts& p, const ColourConversion& c)
{
    // RGB leaves first, so its transfer and primaries do not affect the path; only planar samples
    // deeper than 8 bits go to zimg.
    if (p.rgb) return p.planar && p.depth > 8 ? ColourPath::Precise : ColourPath::Scaler;
    if (!p.planar) return ColourPath::Scaler;  // packed layouts zimg cannot read stay with the scaler
    // Tested before the depth, since a 10-bit PQ picture would otherwise go to Precise and miss
    // the tone mapping.
    if (oneOf(c.transfer.value, {kPq, kHlg})) return ColourPath::ToneMap;
    if (p.depth > 8 || !scalerKnows(c.matrix.value) || !shownAsTheyStand(c.primaries.value))
        return ColourPath::Precise;
    return ColourPath::Scaler;
}

const char* originText(Origin o)
{
    switch (o) {
    case Origin::Picture: return "tagged";
    case Origin::Container: return "container";
    case Origin::Guess: break;
    }
    return "guessed";
}

std::string named(const char* name, int code) { return name ? name : std::to_string(code); }

template <typename T>
std::string item(const char* what, const std::string& value, const Decided<T>& d)
{
    return std::string(what) + " " + value + " (" + originText(d.origin) + ")";
}

bool isFullRangeFormat(AVPixelFormat f)
{
    return oneOf(f, {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ440P,
                     AV_PIX_FMT_YUVJ411P});
}

// Every component in a plane of its own, in native-endian integers with the
// value in the low bits: what zimg reads.
bool isPlanar(const AVPixFmtDescriptor* d)
{
    const uint64_t excluded = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BITSTREAM |
                              AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL;
    // The planar flag alone is not enough: NV12 has it too, though its two chroma components share
    // a plane. The offset, step and plane checks below turn such layouts away, and the shift check
    // turns away P010, whose values sit in the high bits.
    if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) || (d->flags & excluded) || d->nb_components < 3) return false;
    for (int i = 0; i < d->nb_components; ++i)
        if (d->comp[i].shift != 0 || d->comp[i].offset != 0 || d->comp[i].depth > 16 ||
            d->comp[i].step != (d->comp[i].depth > 8 ? 2 : 1))
            return false;
    return d->comp[0].plane != d->comp[1].plane && d->comp[1].plane != d->comp[2].plane &&
           d->comp[0].plane != d->comp[2].plane;
}

// Only the unspecified code is dropped here; other unusable numbers stay in the tag until pick()
// rejects them.
std::optional<int> tag(int value, int unspecified)
{
    return value == unspecified ? std::nullopt : std::optional<int>(value);
}

void readLightLevels(const AVFrame* f, ColourTags& t)
{
    // The size is checked before the cast, so side data shorter than the structure is ignored and
    // never read past its end.
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        sd && sd->size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* m = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
        // The denominator check avoids a division by zero. A peak of zero may still be stored;
        // peakOf() passes over it.
        if (m->has_luminance && m->max_luminance.den > 0) t.masteringPeak = av_q2d(m->max_luminance);
    }
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        sd && sd->size >= sizeof(AVContentLightMetadata)) {
        const auto* c = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
        if (c->MaxCLL > 0) t.maxContentLight = double(c->MaxCLL);
    }
}

}  // namespace

StreamColours codecColours(const char* codecName)
{
    StreamColours s;
    // A null name becomes an empty one, which matches no codec and leaves both flags false.
    const std::string name = codecName ? codecName : "";
    s.jpeg = oneOf<std::string>(name, {"mjpeg", "mjpegb", "jpegls", "ljpeg", "amv"});
    s.chromaCentred = s.jpeg || name == "mpeg1video";
    return s;
}

ColourFacts factsOf(const AVFrame* f)
{
    ColourFacts p;
    p.width = f->width;
    p.height = f->height;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    // For a format without a descriptor the defaults stand (8 bits, not RGB, not planar), which
    // pathOf() sends to the scaler.
    if (d) {
        p.depth = d->comp[0].depth;
        p.rgb = (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || d->nb_components < 3;
        p.planar = isPlanar(d);
    }
    p.fullRangeFormat = isFullRangeFormat(AVPixelFormat(f->format));
    ColourTags& t = p.own;
    t.matrix = tag(storedValue(f->colorspace), AVCOL_SPC_UNSPECIFIED);
    t.primaries = tag(storedValue(f->color_primaries), AVCOL_PRI_UNSPECIFIED);
    t.transfer = tag(storedValue(f->color_trc), AVCOL_TRC_UNSPECIFIED);
    const int range = storedValue(f->color_range);
    // Any other range code leaves the tag unset, so the container or the guess decides.
    if (range == AVCOL_RANGE_JPEG || range == AVCOL_RANGE_MPEG) t.fullRange = range == AVCOL_RANGE_JPEG;
    // FFmpeg counts chroma locations from 1, with 0 for none.
    const int chroma = storedValue(f->chroma_location);
    if (chroma != AVCHROMA_LOC_UNSPECIFIED) t.chromaLocation = chroma - 1;
    // Set only when true: a frame not flagged as interlaced says nothing, and the container's word
    // still counts.
    if (f->interlaced_frame) t.interlaced = true;
    readLightLevels(f, t);
    return p;
}

ColourConversion decideColours(const ColourFacts& p, const StreamColours& s)
{
    const ColourTags& own = p.own;
    const ColourTags& box = s.container;
    const int system = guessedSystem(p);
    ColourConversion c;
    // Matrix 0 is the identity in H.273, so RGB samples ignore matrix tags. For JPEG only the
    // matrix guess departs from the size rule: an untagged 1920x1080 JPEG gets matrix 5 but
    // primaries and transfer 1.
    c.matrix = p.rgb ? Decided<int>{0, Origin::Picture}
                     : pick(own.matrix, box.matrix, s.jpeg ? kBt470bg : system, knownMatrix);
    c.primaries = pick(own.primaries, box.primaries, system, knownPrimaries);
    c.transfer = pick(own.transfer, box.transfer, system == kBt709 ? kBt709 : kSmpte170m, knownTransfer);
    // A yuvj format outranks the container's range tag but not the picture's own. Otherwise the
    // usual order holds, with full range guessed for RGB and JPEG.
    c.fullRange = p.fullRangeFormat && !own.fullRange ? Decided<bool>{true, Origin::Picture}
                                                      : pick(own.fullRange, box.fullRange, p.rgb || s.jpeg, anyValue);
    c.chromaLocation = pick(own.chromaLocation, box.chromaLocation, s.chromaCentred ? kChromaCentre : kChromaLeft,
                            knownChroma);
    c.interlaced = pick(own.interlaced, box.interlaced, false, anyValue);
    c.path = pathOf(p, c);
    // True for a 10-bit BT.2020 picture with an SDR transfer, false for a 10-bit BT.709 one, which
    // takes the same path with its primaries left alone.
    c.toBt709 = c.path == ColourPath::Precise && !p.rgb && !shownAsTheyStand(c.primaries.value);
    if (c.path == ColourPath::ToneMap) c.peak = peakOf(p, s, c.transfer.value);
    return c;
}

ColourConversion withinScaler(ColourConversion c)
{
    c.path = ColourPath::Scaler;
    // Matrix 0 stays, as RGB needs none. One the scaler lacks, such as 10, becomes 5; its origin
    // is kept, so describe() still reports where the first value came from.
    if (c.matrix.value != 0 && !scalerKnows(c.matrix.value)) c.matrix.value = kBt470bg;
    return c;
}

std::string ColourConversion::describe() const
{
    std::string text = item("matrix", named(av_color_space_name(AVColorSpace(matrix.value)), matrix.value), matrix);
    text += ", " + item("range", fullRange.value ? "full" : "limited", fullRange);
    text += ", " + item("primaries",
                        named(av_color_primaries_name(AVColorPrimaries(primaries.value)), primaries.value), primaries);
    text += ", " + item("transfer",
                        named(av_color_transfer_name(AVColorTransferCharacteristic(transfer.value)), transfer.value),
                        transfer);
    // Adding 1 returns to FFmpeg's numbering, undoing the subtraction in factsOf().
    text += ", " + item("chroma",
                        named(av_chroma_location_name(AVChromaLocation(chromaLocation.value + 1)), chromaLocation.value),
                        chromaLocation);
    text += ", " + item("scan", interlaced.value ? "interlaced" : "progressive", interlaced);
    if (path == ColourPath::ToneMap)
        text += ", tone-mapped from " + std::to_string(int(peak + 0.5)) + " cd/m2 to SDR BT.709";
    return text;
}

}  // namespace decoder
