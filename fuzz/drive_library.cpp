#include "fuzz/drive_library.h"

#include "platform/avifil32/avifil32.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

void PlanForOneCore()
{
    setenv("AVI2ORV_CORES", "1", 0);
}

void DriveLibrary(const uint8_t* data, size_t size)
{
    // Each input starts from an empty cache, so that what one leaves warm
    // cannot hide or cause a failure of the next.
    AVIFileInit();

    int fd = memfd_create("fuzz.avi", 0);
    if (fd < 0 || write(fd, data, size) != ssize_t(size)) {
        if (fd >= 0) close(fd);
        AVIFileExit();
        return;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) == 0) {
        AviFileInfoA info{};
        AVIFileInfo(file, &info, sizeof info);
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == 0) {
            AviStreamInfoA sinfo{};
            AVIStreamInfo(stream, &sinfo, sizeof sinfo);
            const int64_t length = sinfo.dwLength;  // a header may claim any 32-bit length
            const int64_t probes[] = {0, 1, 2, length / 2, length - 1, length, 3, 1, -1, length / 3};
            for (int64_t probe : probes) {
                const int32_t n = int32_t(std::clamp<int64_t>(probe, INT32_MIN, INT32_MAX));
                PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
                if (!frames) break;
                if (auto* dib = static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(frames, n))) {
                    // Touch the whole picture, as a caller copying it would.
                    size_t stride = (size_t(dib->biWidth) * 3 + 3) & ~size_t(3);
                    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
                    volatile uint8_t sum = 0;
                    for (size_t i = 0; i < stride * size_t(dib->biHeight); i += 61) sum = uint8_t(sum + bits[i]);
                }
                AVIStreamGetFrameClose(frames);
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    close(fd);
    AVIFileExit();
}

}  // namespace fuzz
