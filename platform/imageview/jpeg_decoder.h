#pragma once

#include "platform/imageview/jpeg_options.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace avi2orv {

// Decodes a JPEG file's bytes by the view's options: a 24-bit RGB picture, or an
// 8-bit one with a palette of at most 236 colours when 8 bit or grayscale is
// asked for. Data the library refuses gives a null image.
QImage DecodeJpeg(const uint8_t* data, std::size_t size, const JpegDecodeOptions& options);

}  // namespace avi2orv
