// Opening the AVI selected in the file list: the extractor and the media
// player are bound to it, its first frame is shown, and the whole file becomes
// the track bar's range and marked range.

#include "browser/main_window.h"

#include "app/paths.h"
#include "convert/naming.h"
#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"

void TForm1::AVIFilesClick(QObject*)
{
    // A run writes the file it started on: opening another ends it first, as
    // a Stop does, before anything of the new file could be written.
    if (RunGoing()) StopRun();
    // The file is opened by its own bytes; the window shows its name decoded.
    const QByteArray file = AVIFiles->selectedFile();
    const QString path = AVIFiles->selectedPath();
    AVICap.FileName = file.toStdString();
    ShowFrame(0);
    FrameWidth = uint16_t(Preview->pictureWidth());
    FrameHeight = uint16_t(Preview->pictureHeight());

    mp->setLocalFileName(file);
    mp->setNotify(true);
    mp->setWait(true);
    mp->Open();
    if (mp->Error() != 0) {
        AviLoaded = false;
        dialogs().showMessage(avi2orv::MessageKind::Information, "Information", "MCI Error\n" + mp->ErrorMessage());
        BIn->setEnabled(false);
        Bout->setEnabled(false);
        return;
    }
    mp->setWait(false);
    mp->setTimeFormat(avi2orv::MediaTimeFormat::Frames);
    if (mp->Length() < 1) {
        showNoFrames(path);
        return;
    }

    tb->setMax(mp->Length());
    tb->setMin(1);
    tb->setSelStart(tb->Min());
    tb->setSelEnd(tb->Max());
    tb->setPosition(tb->Min());

    AviLoaded = true;
    tbChange(tb);
    BIn->setEnabled(true);
    Bout->setEnabled(true);
    lIn->setText(QString::number(tb->SelStart()));
    LOut->setText(QString::number(tb->SelEnd()));
    BaseName = FileNamePart(path);
    showFileInfo(BaseName);
    std::string stem = BaseName.toStdString();
    avi2orv::MakeBaseName(stem);
    BaseName = QString::fromStdString(stem);
    ConvBtn->setEnabled(true);
}

// A file with a video stream and not one frame (a recorder killed before it
// wrote one): there is nothing to show, mark or convert. The info line names
// the file; the track bar and the marks stay as the last file left them, as
// after an opening the player fails.
void TForm1::showNoFrames(const QString& path)
{
    AviLoaded = false;
    BIn->setEnabled(false);
    Bout->setEnabled(false);
    ConvBtn->setEnabled(false);
    showFileInfo(FileNamePart(path), " Frames: 0");
    dialogs().showMessage(avi2orv::MessageKind::Information, "Information", avi2orv::NoFramesError().what());
}
