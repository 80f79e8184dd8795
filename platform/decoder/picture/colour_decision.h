#pragma once

// The one place that decides how a decoded picture's colours are read: from
// the picture's own tags (what its codec's bitstream says), then the
// container's, then a guess as players guess. Internal to the decoding core.

#include "platform/decoder/picture/colour_tags.h"

#include <string>

struct AVFrame;

namespace decoder {

// What the stream around the pictures says of their colours.
struct StreamColours {
    ColourTags container{};
    // The codec's own chroma siting when nothing says otherwise: the centre
    // for MPEG-1 and JPEG, the left edge (co-sited) for the rest.
    bool chromaCentred = false;
    // JPEG pictures are full-range BT.601 whatever their size, as JFIF says.
    bool jpeg = false;
};

// What the codec FFmpeg names so says of its pictures' colours by itself.
StreamColours codecColours(const char* codecName);

// A picture as the decision sees it.
struct ColourFacts {
    int width = 0, height = 0;
    int depth = 8;            // bits a sample
    bool rgb = false;         // RGB, grey or palette samples: no colour matrix
    bool planar = false;      // each component in a plane of its own
    bool fullRangeFormat = false;  // the pixel format itself is full range (FFmpeg's yuvj)
    ColourTags own{};         // what the picture carries from its bitstream
};

ColourFacts factsOf(const AVFrame* picture);

enum class Origin { Picture, Container, Guess };

template <typename T>
struct Decided {
    T value{};
    Origin origin = Origin::Guess;
};

enum class ColourPath {
    Scaler,   // swscale as FFmpeg's command line uses it: 8-bit BT.709 or BT.601 pictures
    Precise,  // zimg: deeper samples, matrices and primaries the scaler does not know
    ToneMap,  // PQ and HLG, tone-mapped to SDR BT.709
};

// SDR white in HDR pictures, as players and BT.2408 take it.
constexpr double kSdrWhite = 203.0;

struct ColourConversion {
    ColourPath path = ColourPath::Scaler;
    // H.273 codes, as in ColourTags.
    Decided<int> matrix, primaries, transfer, chromaLocation;
    Decided<bool> fullRange, interlaced;
    bool toBt709 = false;  // Precise: the primaries are adapted to BT.709's, as players adapt them
    double peak = 0;       // ToneMap: the brightest light of the picture, in cd/m²
    // One line for people: each value, and whether it was tagged or guessed.
    std::string describe() const;
};

ColourConversion decideColours(const ColourFacts& picture, const StreamColours& stream);

// The same colours as far as the scaler takes them, for a picture that zimg
// or FFmpeg's filters cannot convert (the filter library missing, say): a
// still in a near colour rather than none.
ColourConversion withinScaler(ColourConversion c);

}  // namespace decoder
