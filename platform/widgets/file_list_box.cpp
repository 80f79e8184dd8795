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
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avi2orv {

namespace {

constexpr int kRowHeight = 16;

QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// An entry as the folder holds it, and as the list shows it.
struct Entry {
    QByteArray name;  // the file system's bytes, whatever their encoding
    QString shown;    // UTF-8 decoded, with a replacement character for each bad byte
};

// Read with readdir, not QDir: QDir leaves out a name that is not valid UTF-8,
// and such a file would be missing from the list without a word. Files only (a
// link to one counts), no hidden ones.
std::vector<Entry> readEntries(const QString& folder, const QString& mask)
{
    std::vector<Entry> entries;
    const QByteArray path = QFile::encodeName(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.constData()), &::closedir);
    if (!dir) return entries;
    while (const dirent* d = ::readdir(dir.get())) {
        struct stat st {};
        if (d->d_name[0] == '.' || ::fstatat(::dirfd(dir.get()), d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        Entry entry{QByteArray(d->d_name), QString::fromUtf8(d->d_name)};
        if (matchesMask(entry.shown, mask)) entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        if (order != 0) return order < 0;
        return a.shown != b.shown ? a.shown < b.shown : a.name < b.name;
    });
    return entries;
}

// Each entry keeps its bytes here.
constexpr int kNameRole = Qt::UserRole;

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
    return QString::fromUtf8(selectedFile());
}

QByteArray FileListBox::selectedFile() const
{
    if (selectedRow_ < 0) return {};
    const QByteArray folder = QFile::encodeName(folder_);
    return folder + (folder.endsWith('/') ? "" : "/") + item(selectedRow_)->data(kNameRole).toByteArray();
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
    for (const Entry& e : readEntries(folder_, mask_)) {
        auto* entry = new QListWidgetItem(e.shown, this);
        entry->setData(kNameRole, e.name);
        entry->setSizeHint(QSize(fontMetrics().horizontalAdvance(e.shown) + 4, kRowHeight));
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
