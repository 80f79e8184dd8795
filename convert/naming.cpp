/*
 * Builds output names from text and integers alone, and maps an index in a run to a track position
 * and its file number. RunPlan's constructor settles only the sizes and the first number;
 * operator[] then computes each frame from them. It does not check the index, which must stay
 * below size().
 */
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
    // Reached only when the name had a dot: "clip2.v1.avi" is cut to "clip2" and ends as "clipx".
    std::replace_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }, 'x');
}

std::string FormatFrameNumber(int32_t number, uint16_t digits)
{
    // Right-aligning in a space-filled field and then turning the spaces into
    // zeros puts the zeros before a minus sign.
    std::string text = std::to_string(number);
    // Without this test the unsigned difference below would wrap for a number wider than the
    // field.
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    return text;
}

std::string MakeOutputFileName(const std::string& folder, const std::string& stem, int32_t number,
                               uint16_t digits)
{
    return folder + stem + FormatFrameNumber(number, digits) + ".jpg";
}

RunPlan::RunPlan(const TrackMarks& marks, bool inverse, bool zeroNumbering)
    : marks_(marks), inverse_(inverse), firstNumber_(inverse && !zeroNumbering ? 1 : 0)
{
    auto count = [](int64_t first, int64_t last) { return last < first ? std::size_t(0) : std::size_t(last - first + 1); };
    if (!inverse) {
        size_ = count(marks.selStart, marks.selEnd);
        firstNumber_ = zeroNumbering ? 0 : marks.selStart;
        return;
    }
    if (marks.selStart > marks.selEnd) {  // nothing is inside the range: every position
        before_ = size_ = count(marks.min, marks.max);
        return;
    }
    // Each side is clamped to the track, as the marks may lie beyond it. Track 1 to 10 with marks
    // 4 to 6 gives 3 before, 4 after, 7 in all.
    before_ = count(marks.min, std::min<int64_t>(marks.max, int64_t(marks.selStart) - 1));
    size_ = before_ + count(std::max<int64_t>(marks.min, int64_t(marks.selEnd) + 1), marks.max);
}

NumberedFrame RunPlan::operator[](std::size_t i) const
{
    // 64-bit arithmetic: the positions may run up to INT32_MAX.
    int64_t position;
    if (!inverse_)
        position = int64_t(marks_.selStart) + int64_t(i);
    else if (i < before_)
        position = int64_t(marks_.min) + int64_t(i);
    else
        position = std::max<int64_t>(marks_.min, int64_t(marks_.selEnd) + 1) + int64_t(i - before_);
    // In that example, counting from 1, index 3 is position 7 with number 4.
    return {int32_t(position), int32_t(int64_t(firstNumber_) + int64_t(i))};
}

}  // namespace avi2orv
