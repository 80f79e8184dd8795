/*
 * A name is tried against each mask of a list in turn, by a recursive matcher that tests every
 * length a star can take.
 */
#include "platform/widgets/wildcard.h"

#include <QStringList>

namespace avi2orv {

namespace {

bool matchFrom(const QString& name, qsizetype n, const QString& mask, qsizetype m)
{
    while (m < mask.size()) {
        const QChar c = mask[m];
        if (c == u'*') {
            // Starts with the star taking nothing, so "a*" matches "a".
            for (qsizetype rest = n; rest <= name.size(); ++rest)
                if (matchFrom(name, rest, mask, m + 1)) return true;
            return false;
        }
        if (n == name.size()) return false;
        if (c != u'?' && c.toCaseFolded() != name[n].toCaseFolded()) return false;
        ++n;
        ++m;
    }
    return n == name.size();
}

bool matchesOne(const QString& name, const QString& mask)
{
    if (matchFrom(name, 0, mask, 0)) return true;
    // "readme" fails "*.*" above for want of a dot; without its last two characters the mask is
    // "*", which matches.
    return mask.endsWith(u".*") && !name.contains(u'.') && matchFrom(name, 0, mask.chopped(2), 0);
}

}  // namespace

bool matchesMask(const QString& name, const QString& mask)
{
    if (!mask.contains(u';')) return matchesOne(name, mask);
    // A list of separators alone, such as ";", leaves no mask and matches nothing.
    for (const QString& one : mask.split(u';', Qt::SkipEmptyParts))
        if (matchesOne(name, one)) return true;
    return false;
}

bool hasWildcard(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?');
}

}  // namespace avi2orv
