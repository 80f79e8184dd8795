#pragma once

// A stand-in for the main window the "Output Settings" dialog serves: its AVI
// state, frame size, working folder, Preview and the digit count it was given.

#include "platform/imageview/image_view.h"
#include "settings/jpegset_host.h"

#include <QImage>

#include <cstdint>

namespace testing_support {

class FakeHost : public avi2orv::JPEGSetHost {
public:
    bool aviLoaded() const override { return AviLoaded; }
    uint16_t frameWidth() const override { return FrameWidth; }
    uint16_t frameHeight() const override { return FrameHeight; }
    QString workDir() const override { return WorkDir; }
    avi2orv::ImageView& preview() override { return Preview; }
    void setDigitCount(uint16_t value) override { DigitCount = value; }

    bool AviLoaded = false;
    uint16_t FrameWidth = 320, FrameHeight = 240;
    QString WorkDir;
    avi2orv::ImageView Preview;
    int DigitCount = -1;  // never set
};

// A frame with detail everywhere, so that every decoding choice shows in its pixels.
inline QImage TestFrame(int width = 96, int height = 72)
{
    QImage frame(width, height, QImage::Format_RGB888);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27);
            row[3 * x] = uint8_t(x * 255 / width ^ noise);
            row[3 * x + 1] = uint8_t(y * 255 / height + noise);
            row[3 * x + 2] = uint8_t((x + y) * 2 - noise);
        }
    }
    return frame;
}

}  // namespace testing_support
