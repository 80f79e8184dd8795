#pragma once

// The system's audio output through Qt Multimedia: the default output device,
// in the format it prefers (at the sound's own rate where it takes that). The
// device's sink lives on a thread of the port's own, with an event loop, so
// the sound keeps flowing while the GUI thread is busy.

#include "platform/mediaplayer/audio_port.h"

namespace avi2orv::media {

// A port to the default audio output, or null when the machine has none.
// Call on the GUI thread.
std::unique_ptr<AudioPort> makeSystemAudioPort(int sampleRate);

}  // namespace avi2orv::media
