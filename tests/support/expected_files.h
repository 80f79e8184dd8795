#pragma once

// What a conversion run is expected to write, for the tests of the window's
// run and of the batch converter alike.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

// A file the run writes: its name and the track position whose frame it holds.
struct ExpectedFile {
    std::string name;
    int32_t position;
};

inline std::vector<int32_t> Positions(int32_t first, int32_t last)
{
    std::vector<int32_t> positions;
    for (int32_t p = first; p <= last; ++p) positions.push_back(p);
    return positions;
}

inline std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The positions written in order, numbered upwards from firstNumber.
inline std::vector<ExpectedFile> NumberedFiles(const std::string& stem, int digits, int firstNumber,
                                               const std::vector<int32_t>& positions)
{
    std::vector<ExpectedFile> files;
    int number = firstNumber;
    for (int32_t p : positions) {
        char text[32];
        std::snprintf(text, sizeof text, "%0*d", digits, number++);
        files.push_back({stem + text + ".jpg", p});
    }
    return files;
}

}  // namespace testing_support
