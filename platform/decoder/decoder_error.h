#pragma once

#include <stdexcept>

namespace decoder {

// Failures of the decoding core. They never cross the library's C boundary.
class DecoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file cannot be read, or is not an AVI file.
class OpenError : public DecoderError {
public:
    using DecoderError::DecoderError;
};

// The file is readable but is not a RIFF "AVI " file.
class NotAviError : public OpenError {
public:
    using OpenError::OpenError;
};

// The AVI file has no video stream, or none that can be decoded.
class NoVideoError : public DecoderError {
public:
    using DecoderError::DecoderError;
};

// The AVI file has no audio stream, or none that can be decoded.
class NoAudioError : public DecoderError {
public:
    using DecoderError::DecoderError;
};

}  // namespace decoder
