/*
 * Feeds the file's sound to a port and hands the play a clock tied to it. start() places the
 * source and opens the flow before the port can call pull(). Destroying the returned clock closes
 * the flow and stops the port, so it must go before its SoundOutput.
 */
#include "platform/mediaplayer/sound_output.h"

namespace avi2orv::media {

// The clock of a play with sound; its end stops the sound.
class SoundOutput::Running : public AudioClock {
public:
    Running(SoundOutput& owner) : AudioClock(*owner.port_, owner.port_->format().sampleRate), owner_(owner) {}
    ~Running() override
    {
        // Cleared first, so a pull that begins while the port is stopping gets no frames.
        owner_.flowing_ = false;
        owner_.port_->stop();
    }

private:
    SoundOutput& owner_;
};

SoundOutput::SoundOutput(std::shared_ptr<const decoder::MediaFile> file, std::unique_ptr<AudioPort> port)
    : port_(std::move(port)), source_(std::move(file), port_->format())
{
}

SoundOutput::~SoundOutput() { port_->stop(); }

std::unique_ptr<PlayClock> SoundOutput::start(double seconds)
{
    source_.seek(seconds);
    flowing_ = true;
    if (!port_->start([this](uint8_t* into, size_t frames) { return pull(into, frames); })) {
        flowing_ = false;
        port_->stop();
        return std::make_unique<WallClock>();
    }
    return std::make_unique<Running>(*this);
}

size_t SoundOutput::pull(uint8_t* into, size_t frames)
{
    if (!flowing_) return 0;
    source_.read(into, frames);
    return frames;
}

}  // namespace avi2orv::media
