#pragma once

// Whole-file reads and crash-safe whole-file replacement for the INI store.

#include <filesystem>
#include <optional>
#include <string>

namespace avi2orv::ini {

// The file's bytes, or nullopt when it is missing or cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// Like readFileBytes, but only a missing file gives nullopt; a file that exists
// and cannot be read raises IniFileError, since rewriting it would lose it.
std::optional<std::string> readFileForRewrite(const std::filesystem::path& path);

// Replaces the file with these bytes through a temporary file beside it, so that
// a crash or a full disk leaves either the old or the new contents; the
// temporary files of earlier saves that were killed are removed. Keeps the
// file's permissions, writes through a symbolic link, creates a missing folder,
// and refuses a read-only file. Raises IniFileError.
void replaceFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace avi2orv::ini
