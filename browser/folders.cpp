// The AVI folder, the frames folder and the file list of the main window.

#include "browser/main_window.h"

#include "app/paths.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"

void TForm1::AVIDirChange(QObject*)
{
    QString text = AVIDir->text();
    if (text.isEmpty()) {
        WithTrailingBackslash(text);
        // Raises the change event again: that inner run applies the text first.
        AVIDir->setText(text);
        AVIDir->repaint();
    }
    AVIFiles->applyPath(text);
    AVIFiles->reread();
}

void TForm1::AVIDirBeforeDialog(QObject*, QString&, bool&)
{
    AVIDir->setInitialDir(AVIDir->text());
}

void TForm1::NMBDirBeforeDialog(QObject*, QString&, bool&)
{
    NMBDir->setInitialDir(NMBDir->text());
}
