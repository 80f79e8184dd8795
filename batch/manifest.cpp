/*
 * Turns manifest rows into CSV lines and back, and puts a finished manifest in place of an old
 * one. WriteManifest builds the whole text in memory with ManifestLine, writes it to a temporary
 * file in the same folder, flushes that and renames it. ReadManifest gives each line to
 * ParseManifestLine, which splits it into fields and accepts it only if every column converts.
 */
#include "batch/manifest.h"

#include "platform/errors/errors.h"
#include "platform/files/temporary_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace batch {

const char* const kManifestHeader = "still,source,frame,seconds,keyframe,pixels,size,mtime\n";

namespace {

// RFC 4180: a field with a comma, a quote or a line break goes in quotes,
// its quotes doubled.
std::string field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Splits a line at the commas outside quotes, so a,"b,c" gives a and b,c. An empty line gives one
// empty field; a quote still open at the end gives nullopt.
std::optional<std::vector<std::string>> fields(const std::string& line)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // This test comes before the one for a single quote: a doubled quote would otherwise close
        // and reopen the quotes, and its character would be lost.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            out.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    if (quoted) return std::nullopt;
    return out;
}

template <typename Number>
bool number(const std::string& text, Number& value)
{
    // from_chars stops at the first character that does not fit, so the check on end is what
    // refuses "12x".
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

[[noreturn]] void cannotWrite(const std::string& path, int error)
{
    throw avi2orv::OsError(avi2orv::WithSystemReason("Cannot write the manifest " + path, error));
}

bool writeAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte is written is no failure, and a short write goes on from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string ManifestLine(const ManifestRow& row)
{
    char numbers[160];
    // Seconds keep six decimals, so a row read back need not equal the one written: 1/3 returns as
    // 0.333333.
    std::snprintf(numbers, sizeof numbers, ",%d,%.6f,%d,", row.frame, row.seconds, row.keyframe ? 1 : 0);
    return field(row.still) + "," + field(row.source) + numbers + row.pixels + "," + std::to_string(row.size) + "," +
           std::to_string(row.mtime) + "\n";
}

std::optional<ManifestRow> ParseManifestLine(const std::string& line)
{
    const std::optional<std::vector<std::string>> f = fields(line);
    // The header line falls out here as well, since its fifth field is the word keyframe and not 0
    // or 1.
    if (!f || f->size() != 8 || ((*f)[4] != "0" && (*f)[4] != "1")) return std::nullopt;
    ManifestRow row{(*f)[0], (*f)[1], 0, 0, (*f)[4] == "1", (*f)[5], 0, 0};
    if (!number((*f)[2], row.frame) || !number((*f)[3], row.seconds) || !number((*f)[6], row.size) ||
        !number((*f)[7], row.mtime))
        return std::nullopt;
    return row;
}

void WriteManifest(const std::string& path, const std::vector<ManifestRow>& rows)
{
    std::string text = kManifestHeader;
    for (const ManifestRow& row : rows) text += ManifestLine(row);
    const size_t slash = path.find_last_of('/');
    // The slash stays with the folder, so "/m.csv" gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // A run killed while it wrote the manifest left its temporary file.
    avi2orv::files::RemoveStaleTemporaries(folder, [&](std::string_view target) { return target == name; });
    std::string temporary;
    const int fd = avi2orv::files::CreateTemporaryBeside(path, temporary);
    if (fd < 0) cannotWrite(path, errno);
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // Kept before close, which can change errno; after a good write the reason comes from close or
    // rename instead.
    const int error = errno;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int failed = written ? errno : error;
        ::unlink(temporary.c_str());
        cannotWrite(path, failed);
    }
    // The rename is on disk too.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<std::vector<ManifestRow>> ReadManifest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<ManifestRow> rows;
    for (std::string line; std::getline(in, line);)
        if (std::optional<ManifestRow> row = ParseManifestLine(line)) rows.push_back(std::move(*row));
    return rows;
}

}  // namespace batch
