/*
 * Keeps frame indexes on disk, so that a file's packets and frame order can be read back instead
 * of worked out again. An entry is named by a hash of the file's identity and holds a header, the
 * path, the packets and, for an index found by decoding, the shown order. LoadIndex treats a
 * failed check as a plain miss; SaveIndex gives up silently on an error. The two must agree on the
 * layout and on the order in which the checksum takes its parts.
 */
#include "platform/decoder/placement/index_cache.h"

#include "platform/decoder/placement/content_hash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace decoder {
namespace {

// Changed whenever what goes into an index changes (the layout, or what makes
// a packet a random-access point), so that older entries are made anew.
constexpr char kMagic[8] = {'A', '2', 'O', 'I', 'D', 'X', '0', '1'};
// LoadIndex takes an exact match only. The entry's name does not depend on the version, so the
// next save for the same file replaces an outdated entry.
constexpr uint32_t kVersion = 5;
// The cache keeps the newest entries up to this much.
constexpr uint64_t kMostCacheBytes = uint64_t(256) << 20;

// Stored as raw bytes in the machine's own byte order; the fields leave no padding between them,
// 80 bytes in all.
struct Header {
    char magic[8];
    uint32_t version;
    uint32_t byDecoding;
    uint64_t device, inode, size;
    int64_t mtimeNs;
    uint64_t pathBytes, packets, shown;
    uint64_t checksum;  // of everything after the header
};

uint64_t identityKey(const FileIdentity& f)
{
    // This only picks the name. LoadIndex compares the fields themselves, so two files with the
    // same key cost a miss, not a wrong index.
    ContentHash h;
    h.add(&f.device, sizeof f.device);
    h.add(&f.inode, sizeof f.inode);
    h.add(&f.size, sizeof f.size);
    h.add(&f.mtimeNs, sizeof f.mtimeNs);
    h.add(f.path.data(), f.path.size());
    return h.value();
}

std::string entryPath(const std::string& folder, const FileIdentity& f)
{
    // 16 hex digits, the suffix and the closing zero take 21 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.idx", static_cast<unsigned long long>(identityKey(f)));
    return folder + "/" + name;
}

bool readAll(int fd, void* into, size_t size)
{
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the file ended early, which is a failure here.
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* from, size_t size)
{
    const auto* p = static_cast<const char*>(from);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The shown order of an index found by decoding: the packet of each frame.
std::vector<int32_t> shownOrder(const FrameIndex& index)
{
    std::vector<int32_t> shown(size_t(index.frameCount()));
    for (int32_t f = 0; f < index.frameCount(); ++f) shown[size_t(f)] = index.sourceOf(f);
    return shown;
}

void trimCache(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    struct Entry {
        std::string path;
        int64_t mtime;
        uint64_t size;
    };
    std::vector<Entry> entries;
    uint64_t total = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        // SaveIndex's temporary files have six more characters after the suffix, so one still
        // being written is passed over.
        if (!name.ends_with(".idx")) continue;
        struct stat st{};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({path, int64_t(st.st_mtime), uint64_t(st.st_size)});
        total += uint64_t(st.st_size);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.mtime < b.mtime; });
    // The newest entry stays even if it alone exceeds the limit. Three entries of 100 MiB make
    // 300, over 256: the oldest goes, 200 remain and the loop stops.
    for (size_t i = 0; i + 1 < entries.size() && total > kMostCacheBytes; ++i) {
        ::unlink(entries[i].path.c_str());
        total -= entries[i].size;
    }
}

}  // namespace

std::string IndexCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative path would depend on the working directory, so it is passed over. An empty result
    // turns off loading and saving alike.
    if (cache && cache[0] == '/') return std::string(cache) + "/avi2orv";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/avi2orv";
    return {};
}

std::optional<FrameIndex> LoadIndex(const FileIdentity& file)
{
    const std::string folder = IndexCacheFolder();
    if (folder.empty()) return std::nullopt;
    const int fd = ::open(entryPath(folder, file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    Header h{};
    std::vector<PacketEntry> packets;
    std::vector<int32_t> shown;
    std::string path;
    // The order counts: h is compared only once it has been read whole.
    bool ok = ::fstat(fd, &st) == 0 && readAll(fd, &h, sizeof h) && std::memcmp(h.magic, kMagic, 8) == 0 &&
              h.version == kVersion && h.device == file.device && h.inode == file.inode && h.size == file.size &&
              h.mtimeNs == file.mtimeNs && h.pathBytes == file.path.size() &&
              uint64_t(st.st_size) == sizeof h + h.pathBytes + h.packets * sizeof(PacketEntry) + h.shown * 4;
    if (ok) {
        path.resize(h.pathBytes);
        packets.resize(h.packets);
        shown.resize(h.shown);
        ok = readAll(fd, path.data(), path.size()) && readAll(fd, packets.data(), packets.size() * sizeof(PacketEntry)) &&
             readAll(fd, shown.data(), shown.size() * 4) && path == file.path;
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    ContentHash sum;
    sum.add(path.data(), path.size());
    sum.add(packets.data(), packets.size() * sizeof(PacketEntry));
    sum.add(shown.data(), shown.size() * 4);
    if (sum.value() != h.checksum) return std::nullopt;
    // Either way finish() runs again, so the frames and starts are derived from the stored
    // packets, not read from the entry.
    if (h.byDecoding) return FrameIndex::byDecoding(std::move(packets), shown);
    return FrameIndex::byTimestamps(std::move(packets));
}

void SaveIndex(const FileIdentity& file, const FrameIndex& index)
{
    const std::string folder = IndexCacheFolder();
    if (folder.empty()) return;
    // The folder and its parent, private to the user.
    const std::string parent = folder.substr(0, folder.find_last_of('/'));
    ::mkdir(parent.c_str(), 0700);
    // The parent may exist already, so its result is not looked at; if it is missing, this call
    // fails and nothing is saved.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;

    // Timestamps alone give the order back, so only an index found by decoding stores it.
    const std::vector<int32_t> shown = index.foundByDecoding() ? shownOrder(index) : std::vector<int32_t>{};
    const std::vector<PacketEntry>& packets = index.packets();
    Header h{};
    std::memcpy(h.magic, kMagic, 8);
    h.version = kVersion;
    h.byDecoding = index.foundByDecoding();
    h.device = file.device;
    h.inode = file.inode;
    h.size = file.size;
    h.mtimeNs = file.mtimeNs;
    h.pathBytes = file.path.size();
    h.packets = packets.size();
    h.shown = shown.size();
    ContentHash sum;
    sum.add(file.path.data(), file.path.size());
    sum.add(packets.data(), packets.size() * sizeof(PacketEntry));
    sum.add(shown.data(), shown.size() * 4);
    h.checksum = sum.value();

    const std::string target = entryPath(folder, file);
    std::string temporary = target + ".XXXXXX";
    // mkstemp writes the real name into temporary. Being in the same folder, the file can be
    // renamed over the entry in one step: a reader opens the old entry or the finished new one.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return;
    const bool ok = writeAll(fd, &h, sizeof h) && writeAll(fd, file.path.data(), file.path.size()) &&
                    writeAll(fd, packets.data(), packets.size() * sizeof(PacketEntry)) &&
                    writeAll(fd, shown.data(), shown.size() * 4);
    // close comes first so that the descriptor is released even after a failed write; its own
    // result counts too, as a write error may show up only there.
    if (::close(fd) != 0 || !ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    trimCache(folder);
}

}  // namespace decoder
