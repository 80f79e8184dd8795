// The frame preview and playback: every move of the track bar shows its frame,
// cut out of the AVI into a swap bitmap in the working folder, loaded into the
// preview and deleted at once; the media player plays in a window of its own.

#include "browser/main_window.h"

#include "platform/files/crash_cleanup.h"
#include "platform/imageview/image_view.h"
#include "platform/imageview/load_image_file.h"
#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"

#include <QTimer>

// Frame numbers are 32-bit: a position past 65,536 shows its own frame.
void TForm1::ShowFrame(int32_t n)
{
    if (n == 0 && JPEGSet) JPEGSet->prev->assignPicture(*Preview);
    // The swap bitmap is deleted once loaded, and also when anything fails on
    // the way or the program crashes.
    const avi2orv::files::ScratchFile swap((WorkDir + "swap_" + QString::number(n) + ".bmp").toStdString());
    AVICap.StartFr = n;
    AVICap.EndFr = n;
    AVICap.BitmapName = (WorkDir + "swap").toStdString();
    AVICap.ExtractFrames();
    avi2orv::LoadImageFile(*Preview, swap.path());
}

void TForm1::tbChange(QObject* Sender)
{
    if (!AviLoaded) return;
    showPosition(tb->Position());
    mp->Seek(tb->Position());
    // A held arrow key repeats faster than frames decode: its moves show the
    // frame where the repeats already waiting leave the bar, once.
    latestFrameWanted_ = Sender == tb && tb->movedByRepeat();
    if (latestFrameWanted_) {
        showLatestFrameSoon();
        return;
    }
    ShowFrame(int32_t(int64_t(tb->Position()) - 1));
}

void TForm1::showLatestFrameSoon()
{
    if (latestFrameQueued_) return;
    latestFrameQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        latestFrameQueued_ = false;
        if (!latestFrameWanted_) return;  // a move since has shown its own frame
        latestFrameWanted_ = false;
        guarded(tb, [this] {
            if (AviLoaded) ShowFrame(int32_t(int64_t(tb->Position()) - 1));
        });
    });
}

// The bar follows the frame the player shows, and once more after a play has
// ended, however it ended: it stops on the frame the user saw last, and the
// preview shows that frame, so that a mark lands on the frame in view.
void TForm1::Timer1Timer(QObject*)
{
    const bool playing = mp->Mode() == avi2orv::MediaMode::Playing;
    if (!playing && !followingPlay_) return;
    followingPlay_ = playing;
    tb->setPosition(mp->Position());
    showPosition(tb->Position());
    if (!playing && AviLoaded) ShowFrame(int32_t(int64_t(tb->Position()) - 1));
}

void TForm1::mpPostClick(QObject*, avi2orv::PlayerButton Button)
{
    showPlayerMode();
    if (Button == avi2orv::PlayerButton::btStop) followStop();
}

// A Stop is followed at once, not at the next tick, and also when no tick saw
// the play: a key pressed right after it finds the bar and the preview on the
// frame the play stopped at.
void TForm1::followStop()
{
    followingPlay_ = true;
    Timer1Timer(nullptr);
}

// The player's notice that a request is done. A play started by its button
// that has run to its end has stopped by itself: the panel that said "Play"
// says so. Every other panel text stands, as the menu's Play and Stop leave it.
void TForm1::mpNotify(QObject*, avi2orv::NotifyValue Value)
{
    if (Value == avi2orv::NotifyValue::Successful && sb->panelText(0) == "Play") showPlayerMode();
}

void TForm1::showPosition(int32_t frame)
{
    position->setText(QString::number(frame) + "/" + QString::number(tb->Max()));
}

void TForm1::showPlayerMode()
{
    static const char* const texts[] = {"Not ready", "Stopped", "Play", "Recording", "Seeking", "Paused", "Open"};
    const int mode = int(mp->Mode());
    if (mode >= 0 && mode < int(std::size(texts))) sb->setPanelText(0, texts[mode]);
}
