#pragma once

// Output file names of a conversion: the stem made from the AVI's name, the
// zero-padded frame number, and which number each written position gets.

#include <cstddef>
#include <cstdint>
#include <string>

namespace avi2orv {

// Turns an AVI's file name into an output stem, in place: everything before the
// first ".", or "point" when the name starts with one, digits replaced by "x".
// A name without a "." stays exactly as it is.
void MakeBaseName(std::string& name);

// number as "%<digits>d" with every space then turned into "0": -7 at width 5
// gives "000-7". A number wider than digits is written whole.
std::string FormatFrameNumber(int32_t number, uint16_t digits);

// folder + stem + FormatFrameNumber(number, digits) + ".jpg"; folder already ends
// with its separator.
std::string MakeOutputFileName(const std::string& folder, const std::string& stem, int32_t number,
                               uint16_t digits);

// The track bar's range and marks, 1-based positions.
struct TrackMarks {
    int32_t min = 1;
    int32_t max = 1;
    int32_t selStart = 1;
    int32_t selEnd = 1;
};

struct NumberedFrame {
    int32_t position;
    int32_t number;
    bool operator==(const NumberedFrame&) const = default;
};

// The frames a run writes, in order, with the number each one's file gets: the
// marked range numbered by position (or from 0 with zeroNumbering), or with
// inverse the positions outside it numbered by a counter from 1 (or 0) without a
// gap across the range. Worked out when asked for: a plan of two billion frames
// costs nothing.
class RunPlan {
public:
    RunPlan(const TrackMarks& marks, bool inverse, bool zeroNumbering);
    std::size_t size() const { return size_; }
    NumberedFrame operator[](std::size_t i) const;

private:
    TrackMarks marks_;
    bool inverse_;
    int32_t firstNumber_;
    std::size_t before_ = 0;  // inverse: the positions before the marked range
    std::size_t size_ = 0;
};


}  // namespace avi2orv
