#pragma once

// The media device behind the player's buttons: it opens one AVI file at a time,
// seeks and plays it in a window of its own at the stream's frame rate, with its
// first audio stream through the system's audio output, and answers for its
// length, position, mode and the result of the last request. The sound leads:
// pictures are shown when their time comes in the sound that has been heard.
// Without sound, or without an audio output, a play runs by the steady clock.
//
// Positions count frames as the track bar does: at position p (1..length)
// frame p - 1 is shown, and position 0 shows frame 0 as well. A play from p
// begins with the frame shown, its sound with that frame's; while it plays the
// position follows the frame on show, and a play that reaches the end leaves
// the position at the length with the last frame on show.
//
// Everything here runs on the GUI thread; decoding runs on a worker thread that
// the device owns for as long as a file is open. The queries (Position, Mode)
// only read atomics.
//
// Requests take the one-shot options Notify and Wait set before them, then the
// options fall back to each request's own default: Play notifies and returns at
// once, every other request waits and asks for no notice. A notice arrives as
// notified() from the event loop once the request is done. Open, Seek, Stop and
// Close are done when they return, whatever Wait says; Play with Wait true
// returns at the end of the play, running the event loop (user input excluded)
// meanwhile.

#include "platform/mediaplayer/audio_port.h"
#include "platform/mediaplayer/video_window.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QEventLoop;

namespace avi2orv::media {
class PlayWorker;
}

namespace avi2orv {

enum class MediaMode { NotReady = 0, Stopped = 1, Playing = 2, Recording = 3, Seeking = 4, Paused = 5, Open = 6 };
enum class MediaTimeFormat { Frames };
// Successful: the request is done. Superseded: a play was cut short by a request
// that asked for a notice of its own. Aborted: cut short by any other request or
// by closing the window. Failure: the request failed.
enum class NotifyValue { Successful, Superseded, Aborted, Failure };

// How the last play went, for measuring.
struct PlayStats {
    int32_t handedOut = 0;  // frames the decoder delivered in time
    int32_t dropped = 0;    // frames passed over because their turn had come and gone
    int32_t painted = 0;    // frames that reached the window
};

class MediaDevice : public QObject {
    Q_OBJECT

public:
    explicit MediaDevice(QObject* parent = nullptr);
    ~MediaDevice() override;  // stops a play and closes the file

    QString FileName() const { return fileName_; }
    void setFileName(const QString& fileName);
    // A file named by the file system's own bytes, which need not be UTF-8;
    // FileName then shows them with replacement characters.
    void setLocalFileName(const QByteArray& localName);
    void setNotify(bool notify) { notify_ = notify; }
    void setWait(bool wait) { wait_ = wait; }
    // With AutoRewind, a play asked for at the end starts from the beginning.
    bool AutoRewind() const { return autoRewind_; }
    void setAutoRewind(bool autoRewind) { autoRewind_ = autoRewind; }
    // Lengths and positions count frames; there is no other format.
    MediaTimeFormat TimeFormat() const { return MediaTimeFormat::Frames; }
    void setTimeFormat(MediaTimeFormat) {}
    // Where the sound of the files opened from now on goes; the system's
    // default audio output unless set otherwise.
    void setAudioPorts(media::AudioPortMaker ports) { audioPorts_ = std::move(ports); }
    // The open file's sound plays with its pictures.
    bool hasSound() const;

    // Closes the open file, then opens FileName. A file that cannot be played
    // throws MediaDeviceError with the device's text, and no file stays open.
    void Open();
    // Stops a play and closes the file; nothing happens when none is open.
    void Close();

    // These throw MediaDeviceError "No MCI device open" when no file is open.
    int32_t Length() const;
    // To p in 0..Length(); a play stops. Outside that range the request fails
    // with kOutOfRange and nothing moves.
    void Seek(int32_t position);
    void Play();
    void Stop();

    int32_t Position() const;  // 0 when no file is open
    MediaMode Mode() const;    // NotReady when no file is open, never Playing then
    // The code of the last request that reached the device (0: success), and its text.
    int Error() const { return error_; }
    QString ErrorMessage() const;

    // The device's window while a file is open, else null.
    media::VideoWindow* videoWindow() const { return window_.get(); }
    PlayStats stats() const;

signals:
    void notified(avi2orv::NotifyValue value);

private:
    struct Request {
        bool notify;
        bool wait;
    };
    struct Delivery {
        uint64_t job = 0;
        int32_t frame = 0;
        QImage picture;
        bool full = false;
        bool posted = false;
    };

    Request take(bool notifyByDefault, bool waitByDefault);
    void requireOpen() const;
    void postNotice(NotifyValue value);
    void closeFile(bool supersede);
    void interruptPlay(bool supersede);
    void waitForEnd(uint64_t job);
    void showWindow();

    // Called on the worker thread.
    void deliver(uint64_t job, int32_t frame, QImage picture);
    void present();
    void playEnded(uint64_t job);

    QString fileName_;
    QByteArray localName_;  // what Open opens
    std::optional<bool> notify_, wait_;
    bool autoRewind_ = true;
    int error_ = 0;
    media::AudioPortMaker audioPorts_;

    std::unique_ptr<media::PlayWorker> worker_;
    std::unique_ptr<media::VideoWindow> window_;
    uint64_t lastJob_ = 0;     // pictures of older jobs are not shown
    uint64_t activePlay_ = 0;  // the play whose end is awaited, 0 when none
    bool playNotify_ = false;
    QEventLoop* waitLoop_ = nullptr;

    std::mutex deliveryMutex_;
    Delivery delivery_;  // the newest picture from the worker, shown by present()
};

}  // namespace avi2orv
