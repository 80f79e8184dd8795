/*
 * Serves single settings from an INI file, building a new IniDocument for each call and keeping
 * only the file's name in between. Integer and boolean reads share one path through ReadInteger,
 * and integer and boolean writes become text for WriteString. That one checks the names and value,
 * edits the document in memory and hands its bytes to replaceFile().
 */
#include "platform/ini/ini_file.h"

#include "platform/ini/file_replace.h"
#include "platform/ini/ini_document.h"
#include "platform/ini/ini_values.h"

#include <optional>

namespace avi2orv {

namespace {

// One nullopt stands for a file that gave no bytes, a missing section and a missing key, so
// readers treat all three alike.
std::optional<std::string> storedValue(const std::string& fileName, const std::string& section, const std::string& key)
{
    std::optional<std::string> bytes = ini::readFileBytes(fileName);
    if (!bytes)
        return std::nullopt;
    return ini::IniDocument(*bytes).value(section, key);
}

// A line break would split the entry into lines of its own; these names and
// values have no form in the file.
void checkStorable(const std::string& fileName, const std::string& section, const std::string& key, const std::string& value)
{
    auto breaksLine = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    // The first character is judged after trimming because parse() trims too: the key " ;x" would
    // come back as a comment. An equals sign in a key, or "]" in a section, would cut the name
    // short on the next read.
    std::string_view name = ini::trimBlanks(key);
    std::string problem;
    if (section.empty() || breaksLine(section) || section.find(']') != std::string::npos)
        problem = "invalid section name \"" + section + "\"";
    else if (name.empty() || breaksLine(key) || key.find('=') != std::string::npos || name.front() == '[' ||
             name.front() == ';' || name.front() == '#')
        problem = "invalid key name \"" + key + "\"";
    else if (breaksLine(value))
        problem = "the value of " + key + " holds a line break";
    if (!problem.empty())
        throw IniFileError("Unable to write to " + fileName + ": " + problem);
}

}  // namespace

// Any slash makes the name a path used as given: "./a.ini" depends on the current folder, "a.ini"
// does not.
TIniFile::TIniFile(const std::string& fileName)
    : fileName_(fileName.find('/') == std::string::npos ? (userConfigFolder() / fileName).string() : fileName)
{
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    std::optional<std::string> stored = storedValue(fileName_, section, key);
    // A key stored with an empty value yields an empty string, not the default.
    return stored ? ini::readText(*stored) : ini::readDefaultText(defaultValue);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    std::optional<std::string> stored = storedValue(fileName_, section, key);
    if (!stored)
        return defaultValue;
    // The default also stands in for text that is no integer, such as "12px". Quotes are gone by
    // then, so a quoted 12 still reads as 12.
    return ini::readInteger(ini::readText(*stored)).value_or(defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    // Any number but 0 is true; a word such as "true" is no integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // Checked before the file is touched, so a rejected write leaves it as it was.
    checkStorable(fileName_, section, key, value);
    ini::IniDocument document(ini::readFileForRewrite(fileName_).value_or(""));
    document.setValue(section, key, value);
    ini::replaceFile(fileName_, document.bytes());
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace avi2orv
