#include "batch/open_video.h"

#include "platform/decoder/decoder_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

std::unique_ptr<decoder::VideoSource> OpenVideo(const std::string& path, int jobs)
{
    // The decoder does not say why a file cannot be opened. A named pipe or a
    // device is refused before it is opened, since opening one can wait for ever
    // (or do something to the device); the open itself does not wait either, in
    // case the name is swapped for one in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw Failure(path + ": not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Failure("cannot open " + path + ": " + std::strerror(errno));
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) throw Failure(path + ": not a regular file");
    try {
        return std::make_unique<decoder::VideoSource>(decoder::MediaFile::open(path), std::clamp(jobs / 2, 1, 8));
    } catch (const decoder::DecoderError& e) {
        throw Failure(path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw Failure(path + ": not enough memory to open it");
    }
}

void Say(const std::string& line) { std::fprintf(stderr, "avi2orv-batch: %s\n", line.c_str()); }

}  // namespace batch
