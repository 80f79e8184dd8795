/*
 * Opens the file and its first video stream, then decodes each frame of the range and saves it as
 * a bitmap, with a start and a stop event around the loop. An empty name, an empty range, an
 * unbound library or a failed open returns before either event.
 */
#include "avi/avicap.h"

#include "avi/video.h"
#include "platform/bitmap/bitmap.h"

namespace {

// Each releases what it holds on every way out, errors included.
struct FileRef {
    PAVIFILE file = nullptr;
    ~FileRef() { if (file) AVIFileRelease(file); }
};
struct StreamRef {
    PAVISTREAM stream = nullptr;
    ~StreamRef() { if (stream) AVIStreamRelease(stream); }
};
struct FrameDecoder {
    PGETFRAME frames = nullptr;
    ~FrameDecoder() { if (frames) AVIStreamGetFrameClose(frames); }
};

bool entryPointsBound()
{
    return AVIFileOpenA && AVIFileGetStream && AVIStreamGetFrameOpen && AVIStreamGetFrame && AVIStreamGetFrameClose &&
           AVIStreamRelease && AVIFileRelease;
}

}  // namespace

void TAVIcap::DoStart()
{
    if (OnStart) OnStart(this);
}

void TAVIcap::DoStop()
{
    if (OnStop) OnStop(this);
}

void TAVIcap::ExtractFrames()
{
    if (FileName.empty() || StartFr > EndFr) return;
    if (!entryPointsBound()) return;  // the library is not there: like a file that cannot be opened

    FileRef file;
    if (AVIFileOpenA(&file.file, FileName.c_str(), OF_READ, nullptr) != 0) {
        // Cleared so that the destructor does not release a reference that was never obtained.
        file.file = nullptr;
        return;
    }
    // Declared after file, so it is destroyed first: the stream is released before its file.
    StreamRef stream;
    if (AVIFileGetStream(file.file, &stream.stream, streamtypeVIDEO, 0) != 0) {
        stream.stream = nullptr;
        return;
    }
    platform::Bitmap bitmap;

    DoStart();
    // Read again: an OnStart handler may change the range.
    const int32_t first = StartFr, last = EndFr;
    // The 64-bit counter can pass INT32_MAX, so the loop also ends when last is that value.
    for (int64_t n = first; n <= int64_t(last); ++n) {
        // The decoder lives for one pass; each continue closes it too, and dib is used only while
        // it is open.
        FrameDecoder decoder;
        decoder.frames = AVIStreamGetFrameOpen(stream.stream, nullptr);
        if (!decoder.frames) continue;
        const auto* dib = static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(decoder.frames, int32_t(n)));
        if (!dib) continue;
        bitmap.setHeight(dib->biHeight);
        bitmap.setWidth(dib->biWidth);
        if (bitmap.setDIBits(dib) > 0) bitmap.saveToFile(BitmapName + "_" + std::to_string(n) + ".bmp");
    }
    DoStop();
}
