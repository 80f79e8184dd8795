/*
 * Works on path text alone, with '/' as the only separator.
 */
#include "app/paths.h"

#include <QDir>

void WithTrailingBackslash(QString& path)
{
    if (path.isEmpty()) path = QDir::currentPath();
    if (!path.endsWith(u'/')) path += u'/';
}

QString FileNamePart(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString HomeExpanded(const QString& path)
{
    if (!path.startsWith(u"~/")) return path;
    QString home = QDir::homePath();
    // Avoids a doubled slash, since path.mid(1) brings its own.
    if (home.endsWith(u'/')) home.chop(1);
    return home + path.mid(1);
}
