#pragma once

// What the "Output Settings" dialog reads from, and writes to, the window it
// serves: the main window implements this, so the dialog never needs its class.

#include <QString>

#include <cstdint>

namespace avi2orv {

class ImageView;

class JPEGSetHost {
public:
    // An AVI is open, so the main window's image view shows one of its frames.
    virtual bool aviLoaded() const = 0;
    // The size of frame 0 of the last AVI opened; 320 x 240 before any.
    virtual uint16_t frameWidth() const = 0;
    virtual uint16_t frameHeight() const = 0;
    // The working folder, ending in "/": where the sample "swap.jpg" is written.
    virtual QString workDir() const = 0;
    // The main window's image view Preview, from which the conversion writes.
    virtual ImageView& preview() = 0;
    // The width of the frame numbers, 0..9.
    virtual void setDigitCount(uint16_t value) = 0;

    virtual ~JPEGSetHost() = default;
};

}  // namespace avi2orv
