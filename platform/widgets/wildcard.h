#pragma once

#include <QString>

namespace avi2orv {

// File-name matching as the file list does it: "*" any run of characters, "?"
// any one character, letter case ignored; a mask ending in ".*" also matches a
// name without an extension, so "*.*" matches every name. Several masks apart
// by ";" match a name that any of them matches.
bool matchesMask(const QString& name, const QString& mask);

bool hasWildcard(const QString& text);

}  // namespace avi2orv
