#pragma once

// How sound read from a source lines up with a reference decode, as 16-bit
// interleaved samples.

#include "tests/support/fixtures/reference_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sound_test {

// How a span read from the source lines up with the reference: the shift of
// the reference (within `maxShift` frames) that fits best, how many samples
// differ there, and the error's size against the reference's own level.
struct Fit {
    int64_t shift = 0;
    size_t differing = 0;
    double relativeError = 1;
};

inline int16_t sampleAt(const std::vector<uint8_t>& pcm, int64_t i)
{
    if (i < 0 || size_t(i + 1) * 2 > pcm.size()) return 0;
    int16_t v;
    std::memcpy(&v, &pcm[size_t(i) * 2], 2);
    return v;
}

inline Fit fit(const std::vector<uint8_t>& ours, const fixtures::ReferenceSound& ref, int64_t at, int64_t maxShift)
{
    const int64_t n = int64_t(ours.size() / 2);
    Fit best;
    double bestError = -1, level = 0;
    for (int64_t shift = -maxShift; shift <= maxShift; ++shift) {
        double error = 0, power = 0;
        size_t bad = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double a = sampleAt(ours, i), b = sampleAt(ref.pcm, (at + shift) * ref.channels + i);
            error += (a - b) * (a - b);
            power += b * b;
            bad += a != b;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            level = power;
            best.shift = shift;
            best.differing = bad;
        }
    }
    best.relativeError = level > 0 ? std::sqrt(bestError / level) : (bestError > 0 ? 1 : 0);
    return best;
}

// The span read from `t` seconds fits the reference within `maxShift`
// frames: sample for sample where the codec decodes exactly after a seek,
// else within 5 % of the reference's level.
inline void expectFits(const Fit& f, double t, int64_t maxShift, bool exact)
{
    EXPECT_LE(std::abs(f.shift), maxShift) << "from " << t << " s";
    if (exact)
        EXPECT_EQ(f.differing, 0u) << "from " << t << " s, shifted by " << f.shift;
    else
        EXPECT_LT(f.relativeError, 0.05) << "from " << t << " s, shifted by " << f.shift;
}

}  // namespace sound_test
