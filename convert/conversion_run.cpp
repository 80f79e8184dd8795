// The conversion run: Convert writes the marked range (or every frame outside
// it) as numbered JPEG files; the same button reads "Stop" while a run goes on.
// Every control stays live: the loop pumps messages after each written frame,
// and a Stop is this handler running nested inside that pump.

#include "browser/main_window.h"

#include "app/paths.h"
#include "convert/naming.h"
#include "convert/save_as_jpeg.h"
#include "convert/still_file.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString kStop = "Stop";
const QString kConvert = "Convert";

}  // namespace

void TForm1::ConvBtnClick(QObject*)
{
    if (!QFileInfo(NMBDir->text()).isDir()) {
        dialogs().showMessage(avi2orv::MessageKind::Error, "Error",
                              "Output Directory does not exist!\nSelect another in Frame(s) Dir...");
        return;
    }
    if (ConvBtn->text() == kStop) {
        CancelRequested = true;
        ConvBtn->setText(kConvert);
        sb->setPanelText(1, "");
        sb->setPanelText(2, "Canceled");
        return;
    }
    CancelRequested = false;
    QString folder = NMBDir->text();
    WithTrailingBackslash(folder);
    NMBDir->setText(folder);
    JPEGSet->OKBtnClick(nullptr);
    // What the run writes reaches the disk when it ends, however it ends.
    avi2orv::StillRun stills(folder.toStdString());
    ConvBtn->setText(kStop);
    const bool ranOut = InverseSel->isChecked() ? InverseLoop() : RangeLoop();
    if (!ranOut) return;  // stopped: the Stop has already said so
    stills.finish();
    ConvBtn->setText(kConvert);
    sb->setPanelText(1, "");
    sb->setPanelText(2, "OK");
}

// Positions and counters are 32-bit, so files of any length convert whole.
// Returns false when a Stop ended the loop.
bool TForm1::RangeLoop()
{
    const int64_t first = tb->SelStart(), last = tb->SelEnd();
    for (int64_t p = first; p <= last; ++p) {
        if (CancelRequested) return false;
        // Zero Numbering and the in point are read for every frame: a change
        // made during the run numbers the frames that follow.
        const int64_t number = ZeroNum->isChecked() ? p - tb->SelStart() : p;
        SaveFrame(int32_t(p), int32_t(number));
    }
    return true;
}

bool TForm1::InverseLoop()
{
    int64_t counter = ZeroNum->isChecked() ? 0 : 1;
    const int64_t first = tb->Min(), last = tb->Max();
    for (int64_t p = first; p <= last; ++p) {
        if (CancelRequested) return false;
        FrameCounter = int32_t(p);
        if (p >= tb->SelStart() && p <= tb->SelEnd()) continue;
        SaveFrame(int32_t(p), int32_t(counter));
        ++counter;
    }
    return true;
}

// Shows position p, writes it as the file numbered `number`, and lets waiting
// events through.
void TForm1::SaveFrame(int32_t p, int32_t number)
{
    FrameCounter = p;
    tb->setPosition(p);
    tbChange(nullptr);
    OutputFileName = NMBDir->text() + BaseName +
                     QString::fromStdString(avi2orv::FormatFrameNumber(number, DigitCount)) + ".jpg";
    sb->setPanelText(1, "Extracting Frame #" + QString::number(p) + " as " + FileNamePart(OutputFileName));
    avi2orv::SaveAsJPEG(*Preview, OutputFileName.toStdString());
    QCoreApplication::processEvents();
}
