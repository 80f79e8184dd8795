#pragma once

// How the private-profile functions read a stored value back: the forms of text
// and integers, independent of where the value came from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace avi2orv::ini {

bool isBlank(char c);
std::string_view trimBlanks(std::string_view s);

// At most this many characters of a text value are returned.
inline constexpr std::size_t maxTextLength = 1023;

// Blanks at both ends removed, then one pair of enclosing quotes, then cut to
// maxTextLength characters.
std::string readText(std::string_view stored);

// A default text as it is returned: its trailing blanks removed (its leading
// ones kept), then cut to maxTextLength characters.
std::string readDefaultText(std::string_view defaultText);

// Leading blanks, an optional sign, then decimal digits, or hexadecimal after "$"
// or "0x"; nullopt for anything else or for a value outside 32 bits.
std::optional<std::int32_t> readInteger(std::string_view text);

}  // namespace avi2orv::ini
