#pragma once

// The program's own error types. Every failure that reaches the user is one of
// these, carrying the text the user sees; the application-wide exception report
// shows what() and nothing else.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace avi2orv {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message followed by the system's reason for errno value `error` in
// brackets: "Cannot create file %s (No space left on device)".
inline std::string WithSystemReason(const std::string& message, int error)
{
    return message + " (" + std::generic_category().message(error) + ")";
}

// A file that cannot be created: "Cannot create file %s", followed by the
// system's reason.
class FileCreateError : public Error {
public:
    FileCreateError(const std::string& path, int error) : Error(WithSystemReason("Cannot create file " + path, error)) {}
};

// An assignment between incompatible picture kinds: "Cannot assign a %s to a %s".
class ConvertError : public Error {
public:
    ConvertError(const std::string& from, const std::string& to) : Error("Cannot assign a " + from + " to a " + to) {}
};

// A libjpeg failure: "JPEG error #%d" with the library's message code.
class JpegError : public Error {
public:
    explicit JpegError(int code) : Error("JPEG error #" + std::to_string(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A frame of the video that gives no picture: "Frame %d cannot be decoded.",
// with the track position the user sees (frame n is position n + 1).
class UndecodableFrameError : public Error {
public:
    explicit UndecodableFrameError(int64_t position)
        : Error("Frame " + std::to_string(position) + " cannot be decoded."), position_(position)
    {
    }
    int64_t position() const { return position_; }

private:
    int64_t position_;
};

// A file whose video stream has not one frame.
class NoFramesError : public Error {
public:
    NoFramesError() : Error("The file holds no video frames.") {}
};

// A property set outside its range: "%s property out of range".
class PropertyError : public Error {
public:
    explicit PropertyError(const std::string& className) : Error(className + " property out of range") {}
};

// The media player's errors ("No MCI device open", or the device's own text).
class MediaDeviceError : public Error {
public:
    using Error::Error;
};

// An operating-system failure, carrying the system's own error text.
class OsError : public Error {
public:
    using Error::Error;
};

}  // namespace avi2orv
