#include "platform/widgets/file_list_box.h"

#include "platform/errors/errors.h"
#include "platform/widgets/wildcard.h"

#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QScopedValueRollback>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace avi2orv {

namespace {

constexpr int kRowHeight = 16;

QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QStringList readEntries(const QString& folder, const QString& mask)
{
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
        if (matchesMask(name, mask)) names << name;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent), folder_(QDir::currentPath())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, &FileListBox::userSelectionChanged);
    reread();
}

void FileListBox::setMask(const QString& mask)
{
    mask_ = mask;
    reread();
}

QStringList FileListBox::entries() const
{
    QStringList names;
    for (int row = 0; row < count(); ++row) names << item(row)->text();
    return names;
}

QString FileListBox::selectedPath() const
{
    if (selectedRow_ < 0) return {};
    const QString separator = folder_.endsWith(u'/') ? QString() : QStringLiteral("/");
    return folder_ + separator + item(selectedRow_)->text();
}

void FileListBox::selectEntry(const QString& name)
{
    const QScopedValueRollback fromCode(changingFromCode_, true);
    const auto found = findItems(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty()) {
        clearSelection();
        selectedRow_ = -1;
        return;
    }
    setCurrentItem(found.first());
    selectedRow_ = row(found.first());
}

void FileListBox::applyPath(const QString& text)
{
    if (text.isEmpty() || text.compare(selectedPath(), Qt::CaseInsensitive) == 0) return;

    const qsizetype cut = text.lastIndexOf(u'/');
    const QString folderPart = cut < 0 ? QString() : cut == 0 ? QStringLiteral("/") : text.left(cut);
    const QString lastPart = text.mid(cut + 1);

    QString newMask = mask_;
    QString newFolder;
    QString fileToSelect;
    if (hasWildcard(lastPart)) {
        newMask = lastPart;
        newFolder = absoluteFolder(folderPart);
    } else if (const QFileInfo file(QDir(absoluteFolder(folderPart)), lastPart);
               !lastPart.isEmpty() && file.exists() && !file.isDir()) {
        newFolder = absoluteFolder(folderPart);
        fileToSelect = lastPart;
        if (!matchesMask(lastPart, mask_)) newMask = lastPart;
    } else {
        newFolder = absoluteFolder(text);
    }

    enterFolder(newFolder);
    folder_ = newFolder;
    mask_ = newMask;
    reread();
    if (!fileToSelect.isEmpty()) selectEntry(fileToSelect);
}

void FileListBox::reread()
{
    const QScopedValueRollback fromCode(changingFromCode_, true);
    clear();
    selectedRow_ = -1;
    for (const QString& name : readEntries(folder_, mask_)) {
        auto* entry = new QListWidgetItem(name, this);
        entry->setSizeHint(QSize(fontMetrics().horizontalAdvance(name) + 4, kRowHeight));
    }
    // A new list starts at its first entry, whatever the old one was scrolled to.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

// Qt makes the first row current on focus without selecting it, so that the first
// Down would pass over it; with nothing selected, the first arrow selects row 0.
void FileListBox::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    if (selectedRow_ >= 0) return;
    const QScopedValueRollback fromCode(changingFromCode_, true);
    selectionModel()->clearCurrentIndex();
}

void FileListBox::userSelectionChanged()
{
    if (changingFromCode_) return;
    const auto selected = selectedItems();
    const int now = selected.isEmpty() ? -1 : row(selected.first());
    if (now == selectedRow_) return;
    selectedRow_ = now;
    emit entryClicked();
}

void FileListBox::enterFolder(const QString& folder)
{
    if (::chdir(QFile::encodeName(folder).constData()) != 0)
        throw OsError(folder.toStdString() + ": " + std::strerror(errno));
}

}  // namespace avi2orv
