#pragma once

#include <QString>

// Appends the folder separator unless path ends in one; an empty path first
// becomes the process's current folder. The result is never empty.
void WithTrailingBackslash(QString& path);

// The text after the last folder separator of path.
QString FileNamePart(const QString& path);

// A leading "~/" stands for the user's home folder, as in a shell; any other
// text is returned as it is.
QString HomeExpanded(const QString& path);
