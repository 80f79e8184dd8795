// The C face of the decoding core. Handles hold shared references into the
// core's cache; every entry point catches everything, since no C++ exception may
// cross into a caller that knows only C.

#include "platform/avifil32/avifil32.h"

#include "platform/cores/usable_cores.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/ffmpeg_log.h"
#include "platform/decoder/source_cache.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// The bitmap that AVIStreamGetFrame hands out is the core's DibImage as it
// stands: the two header layouts must agree field by field.
static_assert(sizeof(AviBitmapInfoHeader) == sizeof(decoder::BitmapInfoHeader));
#define AVI2ORV_SAME_FIELD(field)                                                                     \
    static_assert(offsetof(AviBitmapInfoHeader, field) == offsetof(decoder::BitmapInfoHeader, field) && \
                  sizeof(AviBitmapInfoHeader::field) == sizeof(decoder::BitmapInfoHeader::field))
AVI2ORV_SAME_FIELD(biSize);
AVI2ORV_SAME_FIELD(biWidth);
AVI2ORV_SAME_FIELD(biHeight);
AVI2ORV_SAME_FIELD(biPlanes);
AVI2ORV_SAME_FIELD(biBitCount);
AVI2ORV_SAME_FIELD(biCompression);
AVI2ORV_SAME_FIELD(biSizeImage);
AVI2ORV_SAME_FIELD(biXPelsPerMeter);
AVI2ORV_SAME_FIELD(biYPelsPerMeter);
AVI2ORV_SAME_FIELD(biClrUsed);
AVI2ORV_SAME_FIELD(biClrImportant);
#undef AVI2ORV_SAME_FIELD

struct AviFileHandle {
    std::atomic<uint32_t> refs{1};
    std::shared_ptr<const decoder::MediaFile> file;
};

struct AviStreamHandle {
    std::atomic<uint32_t> refs{1};
    std::shared_ptr<const decoder::MediaFile> file;
    std::shared_ptr<decoder::ReadAhead> frames;  // made when a frame decoder is opened
};

struct AviGetFrameHandle {
    AviStreamHandle* stream;
    std::shared_ptr<const decoder::DibImage> last;  // keeps the returned bitmap valid
};

namespace {

// A jump decodes forward from a keyframe: frame threads shorten it. Where
// frames decode on their own, decoders of their own go ahead of a caller that
// steps forward, on a third of the cores (one at least): the window's run
// compresses on another third, and more threads only slow its GUI thread.
decoder::SourceCache& cache()
{
    const int cores = platform::UsableCores();
    static decoder::SourceCache instance(4, size_t(512) << 20, std::min(cores, 8), std::clamp(cores / 3, 1, 4));
    return instance;
}

std::atomic<int> initCount{0};

template <typename F>
AviResult guarded(F&& f)
{
    try {
        return f();
    } catch (const decoder::NotAviError&) {
        return AVIERR_BADFORMAT;
    } catch (const decoder::OpenError&) {
        return AVIERR_FILEOPEN;
    } catch (const decoder::NoVideoError&) {
        return AVIERR_NODATA;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    } catch (...) {
        return AVIERR_FILEREAD;
    }
}

// Drops one reference; the last one frees the handle. Returns those left.
template <typename Handle>
uint32_t release(Handle* handle)
{
    if (!handle) return 0;
    uint32_t left = --handle->refs;
    if (left == 0) delete handle;
    return left;
}

void copyName(char* to, size_t size, const std::string& from)
{
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = 0;
}

}  // namespace

extern "C" {

void AVIFileInit(void)
{
    if (initCount.fetch_add(1) == 0) decoder::silenceFfmpegLog();
}

void AVIFileExit(void)
{
    if (initCount.fetch_sub(1) == 1) {
        try {
            cache().clear();
        } catch (...) {
        }
    }
}

AviResult AVIFileOpenA(PAVIFILE* file, const char* path, uint32_t mode, void* /*handler*/)
{
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    if (!path || (mode & 0x3) != OF_READ) return path ? AVIERR_READONLY : AVIERR_BADPARAM;
    return guarded([&] {
        auto handle = new AviFileHandle;
        try {
            handle->file = cache().file(path);
        } catch (...) {
            delete handle;
            throw;
        }
        *file = handle;
        return AVIERR_OK;
    });
}

AviResult AVIFileInfo(PAVIFILE file, AviFileInfoA* info, int32_t size)
{
    if (!file || !info || size < int32_t(sizeof(AviFileInfoA))) return AVIERR_BADPARAM;
    return guarded([&] {
        std::memset(info, 0, sizeof *info);
        if (file->file->hasVideo()) {
            const decoder::VideoHeader v = file->file->videoHeader();
            info->dwStreams = 1;
            info->dwWidth = uint32_t(v.width);
            info->dwHeight = uint32_t(v.height);
            info->dwScale = v.scale;
            info->dwRate = v.rate;
            info->dwLength = v.length;
        }
        copyName(info->szFileType, sizeof info->szFileType, "AVI");
        return AVIERR_OK;
    });
}

uint32_t AVIFileRelease(PAVIFILE file)
{
    return release(file);
}

AviResult AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, uint32_t type, int32_t index)
{
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file) return AVIERR_BADPARAM;
    return guarded([&] {
        if (type != streamtypeVIDEO || index != 0 || !file->file->hasVideo()) return AVIERR_NODATA;
        auto handle = new AviStreamHandle;
        handle->file = file->file;
        *stream = handle;
        return AVIERR_OK;
    });
}

AviResult AVIFileCreateStreamA(PAVIFILE, PAVISTREAM* stream, const AviStreamInfoA*)
{
    if (stream) *stream = nullptr;
    return AVIERR_READONLY;
}

AviResult AVIStreamInfo(PAVISTREAM stream, AviStreamInfoA* info, int32_t size)
{
    if (!stream || !info || size < int32_t(sizeof(AviStreamInfoA))) return AVIERR_BADPARAM;
    return guarded([&] {
        const decoder::VideoHeader v = stream->file->videoHeader();
        std::memset(info, 0, sizeof *info);
        info->fccType = streamtypeVIDEO;
        info->fccHandler = v.handler;
        info->dwScale = v.scale;
        info->dwRate = v.rate;
        info->dwLength = v.length;
        info->rcFrame[2] = v.width;
        info->rcFrame[3] = v.height;
        copyName(info->szName, sizeof info->szName, "video");
        return AVIERR_OK;
    });
}

AviResult AVIStreamSetFormat(PAVISTREAM, int32_t, const void*, int32_t) { return AVIERR_READONLY; }

AviResult AVIStreamWrite(PAVISTREAM, int32_t, int32_t, const void*, int32_t, uint32_t, int32_t* samples, int32_t* bytes)
{
    if (samples) *samples = 0;
    if (bytes) *bytes = 0;
    return AVIERR_READONLY;
}

uint32_t AVIStreamRelease(PAVISTREAM stream)
{
    return release(stream);
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const AviBitmapInfoHeader* wanted)
{
    if (!stream) return nullptr;
    // Only the default format is offered: 24 bits, bottom-up.
    if (wanted && (wanted->biBitCount != 24 || wanted->biCompression != 0 || wanted->biHeight < 0)) return nullptr;
    PGETFRAME made = nullptr;
    guarded([&] {
        if (!stream->frames) stream->frames = cache().readAhead(stream->file);
        made = new AviGetFrameHandle{stream, nullptr};
        ++stream->refs;
        return AVIERR_OK;
    });
    return made;
}

void* AVIStreamGetFrame(PGETFRAME frames, int32_t position)
{
    if (!frames) return nullptr;
    void* bits = nullptr;
    guarded([&] {
        frames->last = frames->stream->frames->frame(position);
        bits = frames->last ? const_cast<uint8_t*>(frames->last->packed()) : nullptr;
        return AVIERR_OK;
    });
    return bits;
}

AviResult AVIStreamGetFrameClose(PGETFRAME frames)
{
    if (!frames) return AVIERR_BADPARAM;
    AVIStreamRelease(frames->stream);
    delete frames;
    return AVIERR_OK;
}

}  // extern "C"
