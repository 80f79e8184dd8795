/* The AVI file library: read access to the first video stream of AVI files,
 * frame by frame, as packed device-independent bitmaps. A C interface, bound at
 * run time by name (libavifil32.so). Every entry point returns its error as a
 * result; none throws or aborts on bad input. */
#ifndef AVI2ORV_AVIFIL32_H
#define AVI2ORV_AVIFIL32_H

#include "platform/avifil32/avifil32_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AVIFIL32_API __attribute__((visibility("default")))

AVIFIL32_API void AVIFileInit(void);
AVIFIL32_API void AVIFileExit(void);
AVIFIL32_API AviResult AVIFileOpenA(PAVIFILE* file, const char* path, uint32_t mode, void* handler);
AVIFIL32_API AviResult AVIFileInfo(PAVIFILE file, AviFileInfoA* info, int32_t size);
AVIFIL32_API uint32_t AVIFileRelease(PAVIFILE file);
AVIFIL32_API AviResult AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, uint32_t type, int32_t index);
AVIFIL32_API AviResult AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AviStreamInfoA* info);
AVIFIL32_API AviResult AVIStreamInfo(PAVISTREAM stream, AviStreamInfoA* info, int32_t size);
AVIFIL32_API AviResult AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size);
AVIFIL32_API AviResult AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void* data, int32_t size,
                         uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten);
AVIFIL32_API uint32_t AVIStreamRelease(PAVISTREAM stream);
/* wanted: null for the default format, 24-bit bottom-up rows. */
AVIFIL32_API PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const AviBitmapInfoHeader* wanted);
/* A packed bitmap (header, then the bits), valid until the decoder is closed or
 * asked for another frame; null when there is no such frame. */
AVIFIL32_API void* AVIStreamGetFrame(PGETFRAME frames, int32_t position);
AVIFIL32_API AviResult AVIStreamGetFrameClose(PGETFRAME frames);

#ifdef __cplusplus
}
#endif

#endif
