#pragma once

// The settings store: an INI file read and written by the rules of the Windows
// private-profile functions. Every call reads the file afresh; every write
// replaces it whole, so there is nothing to flush or close.

#include "platform/errors/errors.h"

#include <filesystem>
#include <string>

namespace avi2orv {

// A write to the settings store that could not be done.
class IniFileError : public Error {
public:
    using Error::Error;
};

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path userConfigFolder();

// Where "avi2orv.ini" lives: one fixed place, whatever the current folder.
std::filesystem::path settingsFilePath();

class TIniFile {
public:
    // Only records the name. A name without a folder lies in the user's
    // configuration folder, as it would in the Windows folder.
    explicit TIniFile(const std::string& fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Each raises IniFileError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    std::string fileName_;
};

}  // namespace avi2orv
