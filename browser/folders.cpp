// The AVI folder, the frames folder and the file list of the main window.

#include "browser/main_window.h"

#include "app/paths.h"
#include "platform/errors/errors.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"

// While the user types, a path names no folder on its way to one: such a text
// leaves the list where it is without a word, and is reported when the user
// commits it (AVIDirCommit). Every other change reports it at once.
void TForm1::AVIDirChange(QObject*)
{
    const bool typing = AVIDir->typing();
    QString text = AVIDir->text();
    if (text.isEmpty()) {
        WithTrailingBackslash(text);
        // Raises the change event again: that inner run applies the text first.
        AVIDir->setText(text);
        AVIDir->repaint();
    }
    aviDirUnapplied_ = false;
    try {
        AVIFiles->applyPath(HomeExpanded(text));
    } catch (const avi2orv::OsError&) {
        if (!typing) throw;
        aviDirUnapplied_ = true;
        return;
    }
    AVIFiles->reread();
}

// Enter, or the focus leaving the field: a typed text that names no folder is
// reported now, once.
void TForm1::AVIDirCommit(QObject*)
{
    if (!aviDirUnapplied_) return;
    aviDirUnapplied_ = false;
    AVIFiles->applyPath(HomeExpanded(AVIDir->text()));
    AVIFiles->reread();
}

// The chooser starts at the folder the text names, "~/" included.
void TForm1::AVIDirBeforeDialog(QObject*, QString& Name, bool&)
{
    Name = HomeExpanded(Name);
    AVIDir->setInitialDir(Name);
}

void TForm1::NMBDirBeforeDialog(QObject*, QString& Name, bool&)
{
    Name = HomeExpanded(Name);
    NMBDir->setInitialDir(Name);
}
