#include "convert/naming.h"

#include <algorithm>

namespace avi2orv {

void MakeBaseName(std::string& name)
{
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return;
    if (dot == 0)
        name = "point";
    else
        name.resize(dot);
    std::replace_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }, 'x');
}

std::string FormatFrameNumber(int32_t number, uint16_t digits)
{
    // Right-aligning in a space-filled field and then turning the spaces into
    // zeros puts the zeros before a minus sign.
    std::string text = std::to_string(number);
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    return text;
}

std::string MakeOutputFileName(const std::string& folder, const std::string& stem, int32_t number,
                               uint16_t digits)
{
    return folder + stem + FormatFrameNumber(number, digits) + ".jpg";
}

std::vector<NumberedFrame> PlanRun(const TrackMarks& marks, bool inverse, bool zeroNumbering)
{
    // 64-bit loop variables: a bound at INT32_MAX must still end the loop.
    std::vector<NumberedFrame> frames;
    if (!inverse) {
        for (int64_t p = marks.selStart; p <= marks.selEnd; ++p) {
            const int64_t number = zeroNumbering ? p - marks.selStart : p;
            frames.push_back({static_cast<int32_t>(p), static_cast<int32_t>(number)});
        }
        return frames;
    }
    int32_t counter = zeroNumbering ? 0 : 1;
    for (int64_t p = marks.min; p <= marks.max; ++p) {
        if (p < marks.selStart || p > marks.selEnd)
            frames.push_back({static_cast<int32_t>(p), counter++});
    }
    return frames;
}

}  // namespace avi2orv
