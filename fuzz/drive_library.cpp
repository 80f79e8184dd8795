/*
 * Feeds a byte buffer to the AVI library as if it were a file on disk. The bytes go into an
 * in-memory file opened by its /proc path, and the positions from Probes are then requested one by
 * one from the video stream. Handles are released in reverse order of opening, and each way out
 * pairs AVIFileInit with AVIFileExit.
 */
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
    // The final 0 keeps a value already set in the environment.
    setenv("AVI2ORV_CORES", "1", 0);
}

std::vector<int32_t> Probes(int64_t length)
{
    std::vector<int32_t> probes;
    // A length of 10 gives 0, 1, 2, 5, 9, 10, 3, 1, -1, 3; the clamp keeps a length of 4294967295
    // from wrapping to -1.
    for (int64_t p : {int64_t(0), int64_t(1), int64_t(2), length / 2, length - 1, length, int64_t(3), int64_t(1),
                      int64_t(-1), length / 3})
        probes.push_back(int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)));
    return probes;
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
    // The path leads through fd, so fd stays open until the file handle has been released.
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
            for (int32_t n : Probes(length)) {
                PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
                if (!frames) break;
                if (auto* dib = static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(frames, n))) {
                    // Touch the whole picture, as a caller copying it would.
                    size_t stride = (size_t(dib->biWidth) * 3 + 3) & ~size_t(3);
                    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
                    // volatile keeps the compiler from dropping the reads.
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
