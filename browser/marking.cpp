// Marking the in and out points of the range to convert.

#include "browser/main_window.h"

#include "app/paths.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"

void TForm1::BInClick(QObject*)
{
    tb->setSelStart(tb->Position());
    if (tb->SelStart() > tb->SelEnd()) tb->setSelEnd(tb->SelStart());
    showMarks();
}

void TForm1::BoutClick(QObject*)
{
    tb->setSelEnd(tb->Position());
    if (tb->SelEnd() < tb->SelStart()) tb->setSelStart(tb->SelEnd());
    showMarks();
}

void TForm1::showMarks()
{
    lIn->setText(QString::number(tb->SelStart()));
    LOut->setText(QString::number(tb->SelEnd()));
    const qint64 marked = qint64(tb->SelEnd()) - tb->SelStart();
    finfo->setText(FileNamePart(AVIFiles->selectedPath()) + " Frames: " + QString::number(marked) + "/" +
                   QString::number(tb->SelEnd()));
}
