/* Types and constants of the AVI file library's C interface. */
#ifndef AVI2ORV_AVIFIL32_TYPES_H
#define AVI2ORV_AVIFIL32_TYPES_H

#include <stdint.h>

typedef int32_t AviResult;            /* 0: success */
typedef struct AviFileHandle* PAVIFILE;
typedef struct AviStreamHandle* PAVISTREAM;
typedef struct AviGetFrameHandle* PGETFRAME;

enum {
    AVIERR_OK = 0,
    AVIERR_UNSUPPORTED = -2147205018,   /* the operation is not offered */
    AVIERR_BADFORMAT = -2147205017,     /* not an AVI file */
    AVIERR_MEMORY = -2147205016,
    AVIERR_FILEREAD = -2147205011,
    AVIERR_FILEOPEN = -2147205009,
    AVIERR_NODATA = -2147205005,        /* no stream of that type */
    /* Comes to -2147205002, apart from AVIERR_NODATA. */
    AVIERR_BADPARAM = -2147205005 + 3,
    AVIERR_READONLY = -2147204998
};

/* The first character lands in the lowest byte: 'vids' gives 0x73646976. The cast to uint8_t keeps
   a negative char from spreading its sign into the higher bytes. */
#define AVI2ORV_FOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))
#define streamtypeVIDEO AVI2ORV_FOURCC('v', 'i', 'd', 's')
#define OF_READ 0

#pragma pack(push, 1)
/* 40 bytes in all; a frame's pixels are found from biSize, counted from the start of this header. */
typedef struct AviBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    /* Negative means top-down rows, which AVIStreamGetFrameOpen refuses as a wanted format. */
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} AviBitmapInfoHeader;
#pragma pack(pop)

/* AVIFileInfo refuses a size smaller than this struct, so adding a field shuts out callers built
   with the shorter one. */
typedef struct AviFileInfoA {
    uint32_t dwMaxBytesPerSec, dwFlags, dwCaps, dwStreams, dwSuggestedBufferSize;
    uint32_t dwWidth, dwHeight, dwScale, dwRate, dwLength, dwEditCount;
    char szFileType[64];
} AviFileInfoA;

typedef struct AviStreamInfoA {
    uint32_t fccType, fccHandler, dwFlags, dwCaps;
    uint16_t wPriority, wLanguage;
    uint32_t dwScale, dwRate, dwStart, dwLength, dwInitialFrames, dwSuggestedBufferSize, dwQuality, dwSampleSize;
    /* Left, top, right, bottom: AVIStreamInfo leaves the first two 0, so the others are width and
       height. */
    int32_t rcFrame[4];
    uint32_t dwEditCount, dwFormatChangeCount;
    char szName[64];
} AviStreamInfoA;

#endif
