/*
 * Gives each device error code a fixed sentence, which MediaDevice returns from ErrorMessage() and
 * puts into the exception Open() throws; the default branch answers for every other number.
 */
#include "platform/mediaplayer/device_errors.h"

namespace avi2orv::media {

QString errorText(int code)
{
    switch (code) {
    case kNoError: return "The request was carried out.";
    case kFileNotFound: return "The file cannot be found. Check the folder and the file name.";
    case kCannotRead: return "The file cannot be read.";
    case kNotAvi: return "The file is not an AVI file, or it is damaged.";
    case kNoVideo: return "The file has no video stream that can be played.";
    case kOutOfRange: return "The position lies outside the file.";
    default: return "Unknown error code";
    }
}

}  // namespace avi2orv::media
