/*
 * Turns stored text into the strings and 32-bit integers that callers receive. The helpers narrow
 * views over the caller's characters, and a copy is made only when a text is returned.
 * readInteger() does not strip quotes or trailing blanks, so stored values pass through readText()
 * first.
 */
#include "platform/ini/ini_values.h"

namespace avi2orv::ini {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

namespace {

// Strings are UTF-8, so the limit counts characters, not bytes: a cut never
// splits a multi-byte sequence.
std::string_view firstCharacters(std::string_view s, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool continuation = (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        // The cut falls where character number count + 1 begins. With count 2, "aéb" is cut at
        // "b", after three bytes.
        if (!continuation && seen++ == count)
            return s.substr(0, i);
    }
    return s;
}

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // A letter can be too large for the base: "a" is 10, so it gives -1 in decimal.
    return v < base ? v : -1;
}

}  // namespace

std::string readText(std::string_view stored)
{
    std::string_view s = trimBlanks(stored);
    // The size check keeps a lone quote from serving as both ends. Blanks inside the quotes
    // survive, since trimming came before.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return std::string(firstCharacters(s, maxTextLength));
}

std::string readDefaultText(std::string_view defaultText)
{
    std::string_view s = defaultText;
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return std::string(firstCharacters(s, maxTextLength));
}

std::optional<std::int32_t> readInteger(std::string_view text)
{
    std::string_view s = text;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);

    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }

    int base = 10;
    if (s.starts_with('$')) {
        base = 16;
        // A "$" alone leaves nothing and is refused below. "0x" alone is not taken as a prefix and
        // fails at its "x".
        s.remove_prefix(1);
    } else if (s.size() > 2 && (s.starts_with("0x") || s.starts_with("0X"))) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;

    // Decimal must fit the signed range; hexadecimal is a 32-bit pattern, so
    // "$FFFFFFFF" is -1.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    std::uint64_t magnitude = 0;
    for (char c : s) {
        int d = digitValue(c, base);
        if (d < 0)
            return std::nullopt;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Checking after every digit keeps magnitude within 32 bits before the next
        // multiplication, so the 64-bit product cannot overflow however long the text is.
        if (magnitude > limit)
            return std::nullopt;
    }

    // Negating as unsigned avoids signed overflow: "-2147483648" has the magnitude 0x80000000,
    // which negates to itself and converts to the smallest int32_t.
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

}  // namespace avi2orv::ini
