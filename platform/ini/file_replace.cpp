#include "platform/ini/file_replace.h"

#include "platform/files/temporary_file.h"
#include "platform/ini/ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace avi2orv::ini {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& reason)
{
    throw IniFileError("Unable to write to " + path.string() + ": " + reason);
}

std::string systemText(int error)
{
    return std::generic_category().message(error);
}

std::optional<std::string> readAll(const fs::path& path, int& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Replacing a symbolic link would cut it loose from the file it stands for.
fs::path resolveLinks(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error))
        return path;
    fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

// Private to the user, as configuration folders are meant to be.
void createFolder(const fs::path& folder)
{
    if (folder.empty() || ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return;
    if (errno != ENOENT)
        fail(folder, systemText(errno));
    createFolder(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(folder, systemText(errno));
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> readFileBytes(const fs::path& path)
{
    int error = 0;
    return readAll(path, error);
}

std::optional<std::string> readFileForRewrite(const fs::path& path)
{
    int error = 0;
    std::optional<std::string> bytes = readAll(path, error);
    if (!bytes && error != ENOENT)
        fail(path, "the file cannot be read (" + systemText(error) + ")");
    return bytes;
}

void replaceFile(const fs::path& path, const std::string& bytes)
{
    const fs::path target = resolveLinks(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            fail(target, "not a regular file");
        // The rename would succeed over a read-only file in a writable folder,
        // and even root must honour a file that nobody may write.
        if ((existing.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            fail(target, "the file is read-only");
    } else {
        createFolder(target.parent_path());
    }

    // A save killed half-way left its temporary file; no one else will remove it.
    const std::string name = target.filename().string();
    files::RemoveStaleTemporaries(target.parent_path().string(), [&](std::string_view t) { return t == name; });

    // Beside the target, so that the rename stays on one file system. Created
    // with the default mode, which the umask trims as it would for a new file.
    std::string temporary;
    int fd = files::CreateTemporaryBeside(target.string(), temporary);
    if (fd < 0)
        fail(target, systemText(errno));

    bool written = (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        fail(target, systemText(error));
    }
    syncFolder(target.parent_path());
}

}  // namespace avi2orv::ini
