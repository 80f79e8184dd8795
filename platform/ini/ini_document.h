#pragma once

// An INI file held as its lines, so that a change to one entry leaves every
// other byte of the file as it was: comments, blank lines, unknown keys, the
// byte-order mark and each line's own line end.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avi2orv::ini {

class IniDocument {
public:
    explicit IniDocument(std::string_view bytes = {});

    std::string bytes() const;

    // The value as stored after the equals sign, or nullopt when the section or
    // the key is missing. Names match without regard to case; only the first
    // section of a name counts.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Rewrites the value on the key's line, or adds the key at the end of its
    // section, or adds the section at the end of the document.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string text;
        std::string end;  // "\r\n", "\n", "\r", or "" on a last line without one
    };
    struct Range {
        std::size_t header;
        std::size_t end;  // the next section's header, or lines_.size()
    };

    std::optional<Range> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(const Range& range, std::string_view key) const;
    void insertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
    std::string lineEnd_ = "\n";
};

}  // namespace avi2orv::ini
