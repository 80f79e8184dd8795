#pragma once

#include <optional>

namespace decoder {

// What a stream says about the colours of its pictures, each fact unset where
// it says nothing. Codes are those of ITU-T H.273, which video bitstreams and
// containers alike write: matrix 1 BT.709, 5 and 6 BT.601, 9 BT.2020; primaries
// 1 BT.709, 5 625-line, 6 525-line, 9 BT.2020; transfer 1 BT.709, 16 PQ, 18 HLG.
// A container reader fills one from its stream's tags; a codec's own come off
// each decoded picture.
struct ColourTags {
    std::optional<int> matrix{};
    std::optional<bool> fullRange{};
    std::optional<int> primaries{};
    std::optional<int> transfer{};
    // Where 4:2:0 and 4:2:2 chroma samples lie (Chroma420SampleLocType):
    // 0 left, 1 centre, 2 top left, 3 top, 4 bottom left, 5 bottom.
    std::optional<int> chromaLocation{};
    std::optional<bool> interlaced{};  // the pictures are two fields woven together
    // Light levels in cd/m²: the mastering display's peak and the content's
    // brightest pixel (MaxCLL).
    std::optional<double> masteringPeak{};
    std::optional<double> maxContentLight{};
};

}  // namespace decoder
