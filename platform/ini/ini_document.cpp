/*
 * Splits an INI file's bytes into lines that each keep their own line end, and joins them again,
 * so a document without edits gives back the bytes it was built from. What a line means is not
 * stored: parse() works it out from the text at each lookup, so changing a line's text needs no
 * other bookkeeping. Reads and writes both go through findSection() and then findKey(); a write
 * then changes the line found or has insertLine() add one.
 */
#include "platform/ini/ini_document.h"

#include "platform/ini/ini_values.h"

namespace avi2orv::ini {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

enum class Kind { Blank, Comment, Section, Entry, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;       // a section's or an entry's name
    std::size_t valueStart = 0;  // an entry's value, after the equals sign and its blanks
};

// The name is a view into the given text and lives no longer than it does. valueStart is an offset
// into the whole line, not the trimmed one: "  Width = 40" gives the name "Width" and valueStart
// 10.
Parsed parse(std::string_view text)
{
    std::string_view trimmed = trimBlanks(text);
    if (trimmed.empty())
        return {Kind::Blank, {}, 0};
    if (trimmed.front() == ';' || trimmed.front() == '#')
        return {Kind::Comment, {}, 0};
    if (trimmed.front() == '[') {
        std::string_view inside = trimmed.substr(1);
        // Text after the closing bracket is ignored. Without one, find() returns npos and the rest
        // of the line is the name, so "[ Main" names "Main".
        return {Kind::Section, trimBlanks(inside.substr(0, inside.find(']'))), 0};
    }
    // The first equals sign ends the name, so "a=b=c" is the key "a" with the value "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {Kind::Other, {}, 0};
    std::size_t valueStart = equals + 1;
    // For an entry without a value this stops at text.size(), where substr() still yields an empty
    // string.
    while (valueStart < text.size() && isBlank(text[valueStart]))
        ++valueStart;
    return {Kind::Entry, trimBlanks(text.substr(0, equals)), valueStart};
}

bool sameName(std::string_view a, std::string_view b)
{
    // Only ASCII letters are folded; the bytes of other UTF-8 characters must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

}  // namespace

IniDocument::IniDocument(std::string_view bytes)
{
    if (bytes.starts_with(byteOrderMark)) {
        byteOrderMark_ = true;
        // Left in place, the mark would hide a "[" at the start of the first line from parse().
        bytes.remove_prefix(byteOrderMark.size());
    }
    // A line ends at CR LF, LF or a lone CR, as the private-profile functions read them.
    while (!bytes.empty()) {
        const std::size_t cut = bytes.find_first_of("\r\n");
        const std::string_view text = bytes.substr(0, cut);
        std::size_t endSize = 0;
        // compare() looks at no more than the bytes left, so a lone CR at the very end differs
        // from CR LF and counts as one byte. Without any line end, the rest of the input is the
        // last line.
        if (cut != std::string_view::npos)
            endSize = bytes.compare(cut, 2, "\r\n") == 0 ? 2 : 1;
        lines_.push_back({std::string(text), std::string(bytes.substr(text.size(), endSize))});
        bytes.remove_prefix(text.size() + endSize);
    }
    // New lines follow the file's own style, taken from its first line end.
    for (const Line& line : lines_) {
        if (!line.end.empty()) {
            lineEnd_ = line.end;
            break;
        }
    }
}

std::string IniDocument::bytes() const
{
    std::string out = byteOrderMark_ ? std::string(byteOrderMark) : std::string();
    for (const Line& line : lines_)
        out += line.text + line.end;
    return out;
}

std::optional<IniDocument::Range> IniDocument::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind != Kind::Section || !sameName(p.name, section))
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && parse(lines_[end].text).kind != Kind::Section)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::findKey(const Range& range, std::string_view key) const
{
    // The first of several equal keys wins, for reading and writing alike.
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind == Kind::Entry && sameName(p.name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    std::optional<Range> range = findSection(section);
    if (!range)
        return std::nullopt;
    std::optional<std::size_t> line = findKey(*range, key);
    if (!line)
        return std::nullopt;
    const std::string& text = lines_[*line].text;
    // Trailing blanks and quotes are still in the result; readText() removes them for TIniFile.
    return text.substr(parse(text).valueStart);
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    // Nothing is checked here: a line break in a name or value would sit inside one Line but be
    // read back as several. TIniFile::WriteString rejects such input first.
    std::string entry = std::string(key) + "=" + std::string(value);
    std::optional<Range> range = findSection(section);
    if (!range) {
        // A blank line sets the new section off, unless the document is empty or already ends with
        // one.
        if (!lines_.empty() && parse(lines_.back().text).kind != Kind::Blank)
            insertLine(lines_.size(), "");
        std::string header = std::string(1, '[').append(section).append(1, ']');
        insertLine(lines_.size(), header);
        insertLine(lines_.size(), entry);
        return;
    }
    if (std::optional<std::size_t> line = findKey(*range, key)) {
        std::string& text = lines_[*line].text;
        // Everything before the value stays, so "Width = 40" set to 50 becomes "Width = 50". All
        // that follows, trailing blanks included, is replaced.
        text = text.substr(0, parse(text).valueStart) + std::string(value);
        return;
    }
    // After the section's last entry, so that blank lines and comments that lead
    // into the next section stay in front of it.
    std::size_t last = range->header;
    // With the header at 0, entries at 1 and 2, a blank line at 3 and the next header at 4, last
    // becomes 2 and the new entry goes in at 3. A section without entries gets it right below its
    // header.
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        Kind kind = parse(lines_[i].text).kind;
        if (kind != Kind::Blank && kind != Kind::Comment)
            last = i;
    }
    insertLine(last + 1, entry);
}

void IniDocument::insertLine(std::size_t at, std::string text)
{
    // A last line without a line end must gain one first, or bytes() would run the two lines
    // together.
    if (at > 0 && lines_[at - 1].end.empty())
        lines_[at - 1].end = lineEnd_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), lineEnd_});
}

}  // namespace avi2orv::ini
