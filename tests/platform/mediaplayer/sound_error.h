#pragma once

// How the sound a port took lines up with a reference decode, as interleaved
// float samples.

#include "tests/support/fixtures/reference_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mediaplayer_test {

inline float sampleAt(const std::vector<uint8_t>& pcm, size_t i)
{
    float v = 0;
    if ((i + 1) * 4 <= pcm.size()) std::memcpy(&v, &pcm[i * 4], 4);
    return v;
}

// The error of `ours` against the reference from frame `at` on, shifted by at
// most `maxShift` frames the way that fits best, against the reference's level.
inline double relativeError(const std::vector<uint8_t>& ours, const fixtures::ReferenceSound& ref, int64_t at, int64_t maxShift)
{
    double best = 1e300, level = 1;
    for (int64_t shift = -maxShift; shift <= maxShift; ++shift) {
        double error = 0, power = 0;
        for (size_t i = 0; i < ours.size() / 4; ++i) {
            const int64_t r = (at + shift) * ref.channels + int64_t(i);
            const double b = r < 0 ? 0 : sampleAt(ref.pcm, size_t(r)), a = sampleAt(ours, i);
            error += (a - b) * (a - b);
            power += b * b;
        }
        if (error < best) {
            best = error;
            level = power;
        }
    }
    return std::sqrt(best / std::max(level, 1e-30));
}

}  // namespace mediaplayer_test
