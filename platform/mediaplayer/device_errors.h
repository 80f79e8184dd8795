#pragma once

// The media device's error codes and their texts. 0 is success.

#include <QString>

namespace avi2orv::media {

enum DeviceErrorCode : int {
    kNoError = 0,
    kFileNotFound = 1,
    kCannotRead = 2,
    kNotAvi = 3,
    kNoVideo = 4,
    kOutOfRange = 5,
};

// The device's text for a code; "Unknown error code" for a code it has no text for.
QString errorText(int code);

}  // namespace avi2orv::media
