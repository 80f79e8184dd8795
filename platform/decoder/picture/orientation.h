#pragma once

// How a player turns the stored picture of a stream whose container carries a
// display matrix (phones store portrait video as landscape pictures and a
// 90-degree matrix), as FFmpeg's command line turns it. Internal to the
// decoding core.

#include "platform/decoder/picture/dib.h"

#include <cstdint>

namespace decoder {

// The turn as three steps on the stored picture, in this order: swap rows and
// columns, swap left and right, swap top and bottom.
struct Orientation {
    bool transpose = false;
    bool hflip = false;
    bool vflip = false;

    bool none() const { return !transpose && !hflip && !vflip; }
    // The same turn told as a player's settings: clockwise degrees, then a mirror.
    int clockwiseDegrees() const;
    bool mirrored() const;
    bool operator==(const Orientation&) const = default;
};

// From a display matrix (nine 16.16 / 2.30 fixed-point numbers, as ISO BMFF
// stores it); a turn that is no multiple of 90 degrees is left undone.
Orientation OrientationOf(const int32_t* matrix);

// `from` turned into `to` (which it must not be).
void Orient(const DibImage& from, Orientation o, DibImage& to);

}  // namespace decoder
