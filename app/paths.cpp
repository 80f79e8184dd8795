#include "app/paths.h"

#include <QDir>

void WithTrailingBackslash(QString& path)
{
    if (path.isEmpty()) path = QDir::currentPath();
    if (!path.endsWith(u'/')) path += u'/';
}

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}
