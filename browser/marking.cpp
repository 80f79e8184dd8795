// Marking the in and out points of the range to convert.

#include "browser/main_window.h"

#include "app/paths.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"

#include <QFontMetrics>

#include <algorithm>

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
    showFileInfo(FileNamePart(AVIFiles->selectedPath()));
}

// The info line: name + " Frames: " + (SelEnd - SelStart) + "/" + SelEnd. A name
// too long for the line is cut in its middle, so that the count always shows;
// the whole line stands in the tooltip.
void TForm1::showFileInfo(const QString& name)
{
    const qint64 marked = qint64(tb->SelEnd()) - tb->SelStart();
    showFileInfo(name, " Frames: " + QString::number(marked) + "/" + QString::number(tb->SelEnd()));
}

void TForm1::showFileInfo(const QString& name, const QString& count)
{
    const QFontMetrics metrics(finfo->font());
    const int room = std::max(0, finfo->textRoom().width() - metrics.horizontalAdvance(count));
    finfo->setText(metrics.elidedText(name, Qt::ElideMiddle, room) + count);
    finfo->setToolTip(name + count);
}
