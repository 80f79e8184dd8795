#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes frames of an AVI file as Windows bitmap files named
// BitmapName + "_" + n + ".bmp", through the AVI file library.
class TAVIcap {
public:
    using TNotifyEvent = std::function<void(TAVIcap* sender)>;

    virtual ~TAVIcap() = default;

    int32_t StartFr = 0;
    int32_t EndFr = 0;
    std::string FileName;
    std::string BitmapName;
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;

    // Decodes StartFr..EndFr of FileName's first video stream; a frame that
    // cannot be read is skipped without a word. Throws FileCreateError when a
    // bitmap file cannot be created.
    void ExtractFrames();

protected:
    virtual void DoStart();
    virtual void DoStop();
};
