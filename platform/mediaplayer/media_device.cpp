/*
 * Carries out requests on the GUI thread and joins them to a PlayWorker that decodes on a thread
 * of its own. An accepted request takes the one-shot options, interrupts the running play, acts on
 * the worker, records error_ and posts a notice if asked. Pictures come back through one
 * mutex-guarded slot and play ends as queued calls; both carry a job number, so that late ones
 * from an older job are ignored. activePlay_ is set by Play and cleared by interruptPlay or
 * playEnded, whichever comes first, which gives a play a single outcome.
 */
#include "platform/mediaplayer/media_device.h"

#include "platform/decoder/decoder_error.h"
#include "platform/decoder/ffmpeg_log.h"
#include "platform/errors/errors.h"
#include "platform/mediaplayer/device_errors.h"
#include "platform/mediaplayer/play_worker.h"
#include "platform/mediaplayer/system_audio_port.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>
#include <fstream>

namespace avi2orv {

using media::PlayWorker;

namespace {

// Bottom-up BGR rows into the window's native pixel format, on the worker
// thread, so that painting is a plain copy.
QImage toImage(const decoder::DibImage& dib)
{
    QImage image(dib.width(), dib.height(), QImage::Format_RGB32);
    for (int32_t y = 0; y < dib.height(); ++y) {
        const uint8_t* from = dib.topRow(y);
        auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        // Source bytes run blue, green, red: 10 20 30 in hex becomes 0xff302010.
        for (int32_t x = 0; x < dib.width(); ++x, from += 3)
            to[x] = 0xff000000u | uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
    }
    return image;
}

// What keeps a path from being opened at all, before its contents are looked at.
int accessError(const std::string& path)
{
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Tested before ec, because a missing file may set ec too and would then be reported as
    // unreadable.
    if (path.empty() || status.type() == std::filesystem::file_type::not_found) return media::kFileNotFound;
    // The trial open comes last, so that only a regular file is opened; opening a pipe could
    // block.
    if (ec || status.type() != std::filesystem::file_type::regular || !std::ifstream(path).is_open())
        return media::kCannotRead;
    return media::kNoError;
}

}  // namespace

MediaDevice::MediaDevice(QObject* parent) : QObject(parent), audioPorts_(media::makeSystemAudioPort)
{
    decoder::silenceFfmpegLog();
}

MediaDevice::~MediaDevice()
{
    // A Play still inside waitForEnd has to leave its loop. The worker goes next, explicitly,
    // because its callbacks use deliveryMutex_ and delivery_, which implicit destruction would end
    // before worker_.
    if (waitLoop_) waitLoop_->quit();
    worker_.reset();
    window_.reset();
}

MediaDevice::Request MediaDevice::take(bool notifyByDefault, bool waitByDefault)
{
    // After setWait(true), a Play gets wait true and the next one false again.
    Request request{notify_.value_or(notifyByDefault), wait_.value_or(waitByDefault)};
    notify_.reset();
    wait_.reset();
    return request;
}

void MediaDevice::requireOpen() const
{
    if (!worker_) throw MediaDeviceError("No MCI device open");
}

void MediaDevice::postNotice(NotifyValue value)
{
    // Queued, so the handler runs after the request has returned; with this as context, Qt drops
    // the call if the device is destroyed first.
    QMetaObject::invokeMethod(this, [this, value] { emit notified(value); }, Qt::QueuedConnection);
}

void MediaDevice::setFileName(const QString& fileName)
{
    fileName_ = fileName;
    localName_ = QFile::encodeName(fileName);
}

void MediaDevice::setLocalFileName(const QByteArray& localName)
{
    localName_ = localName;
    fileName_ = QFile::decodeName(localName);
}

void MediaDevice::Open()
{
    const Request request = take(false, true);
    // Closing comes before the new path is checked, so a failed Open leaves no file open.
    closeFile(request.notify);
    const std::string path = localName_.toStdString();
    error_ = accessError(path);
    if (error_ == media::kNoError) {
        PlayWorker::Events events{
            [this](uint64_t job, int32_t frame, std::shared_ptr<const decoder::DibImage> picture) {
                deliver(job, frame, toImage(*picture));
            },
            [this](uint64_t job) {
                QMetaObject::invokeMethod(this, [this, job] { playEnded(job); }, Qt::QueuedConnection);
            }};
        try {
            // If the constructor throws, worker_ stays null and the device counts as closed.
            worker_ = std::make_unique<PlayWorker>(path, std::move(events));
        } catch (const decoder::NoVideoError&) {
            error_ = media::kNoVideo;
        } catch (const decoder::DecoderError&) {
            error_ = media::kNotAvi;
        }
    }
    // Posted before the throw: a failed Open can both raise the error and send Failure.
    if (request.notify) postNotice(error_ ? NotifyValue::Failure : NotifyValue::Successful);
    if (error_) throw MediaDeviceError(ErrorMessage().toStdString());
    if (worker_->file()->hasAudio() && audioPorts_) worker_->setSoundPort(audioPorts_(worker_->file()->audioSampleRate()));
    const decoder::VideoHeader shown = worker_->file()->videoHeader();
    window_ = std::make_unique<media::VideoWindow>(QFileInfo(fileName_).fileName(), QSize(shown.width, shown.height));
    connect(window_.get(), &media::VideoWindow::closedByUser, this, [this] { interruptPlay(false); });
}

void MediaDevice::Close()
{
    // Returning before take() leaves Notify and Wait set for the next request.
    if (!worker_) return;
    const Request request = take(false, true);
    closeFile(request.notify);
    error_ = media::kNoError;
    if (request.notify) postNotice(NotifyValue::Successful);
}

void MediaDevice::closeFile(bool supersede)
{
    interruptPlay(supersede);
    worker_.reset();
    window_.reset();
}

int32_t MediaDevice::Length() const
{
    requireOpen();
    return worker_->length();
}

void MediaDevice::Seek(int32_t position)
{
    requireOpen();
    const Request request = take(false, true);
    // Checked before interruptPlay, so a refused seek leaves a running play alone. With a length
    // of 100, positions 0 to 100 pass and 101 fails.
    if (position < 0 || position > worker_->length()) {
        error_ = media::kOutOfRange;
        if (request.notify) postNotice(NotifyValue::Failure);
        return;
    }
    interruptPlay(request.notify);
    // An open window follows the seek, as it follows a play.
    uint64_t still = window_->isVisible() ? ++lastJob_ : 0;
    worker_->seek(position, still);
    error_ = media::kNoError;
    if (request.notify) postNotice(NotifyValue::Successful);
}

void MediaDevice::Play()
{
    requireOpen();
    const Request request = take(true, false);
    interruptPlay(request.notify);
    // Read after the interruption, when the worker has been told to stop. With a length of 100, a
    // play that ran out stands at 100 and the next starts from 0.
    if (autoRewind_ && worker_->position() == worker_->length()) worker_->seek(0, 0);
    const uint64_t job = ++lastJob_;
    activePlay_ = job;
    playNotify_ = request.notify;
    showWindow();
    window_->resetFramesPainted();
    worker_->play(job);
    error_ = media::kNoError;
    // Waiting comes last because handlers run by the nested loop may make other requests or
    // destroy the device; no member is touched afterwards.
    if (request.wait) waitForEnd(job);
}

void MediaDevice::Stop()
{
    requireOpen();
    const Request request = take(false, true);
    // With Notify set during a notifying play, Superseded is posted first, then Successful for the
    // Stop itself.
    interruptPlay(request.notify);
    error_ = media::kNoError;
    if (request.notify) postNotice(NotifyValue::Successful);
}

int32_t MediaDevice::Position() const { return worker_ ? worker_->position() : 0; }

bool MediaDevice::hasSound() const { return worker_ && worker_->hasSound(); }

MediaMode MediaDevice::Mode() const
{
    if (!worker_) return MediaMode::NotReady;
    return worker_->playing() ? MediaMode::Playing : MediaMode::Stopped;
}

QString MediaDevice::ErrorMessage() const { return media::errorText(error_); }

PlayStats MediaDevice::stats() const
{
    if (!worker_) return {};
    return {worker_->framesHandedOut(), worker_->framesDropped(), window_->framesPainted()};
}

void MediaDevice::interruptPlay(bool supersede)
{
    if (worker_) worker_->stop();
    if (!activePlay_) return;
    // Once this is 0, a playEnded call still in the queue no longer matches, so an interrupted
    // play cannot also report Successful.
    activePlay_ = 0;
    if (playNotify_) postNotice(supersede ? NotifyValue::Superseded : NotifyValue::Aborted);
    if (waitLoop_) waitLoop_->quit();
}

void MediaDevice::waitForEnd(uint64_t job)
{
    // Becomes null if the device is destroyed inside the loop, which guards the write to waitLoop_
    // below. The loop itself lives on this stack frame.
    QPointer<MediaDevice> alive(this);
    QEventLoop loop;
    waitLoop_ = &loop;
    // A quit() before exec() has no effect, so the loop is entered only while this play's end is
    // still awaited.
    if (activePlay_ == job) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (alive) waitLoop_ = nullptr;
}

void MediaDevice::showWindow()
{
    if (!window_->isVisible()) window_->show();
}

void MediaDevice::deliver(uint64_t job, int32_t frame, QImage picture)
{
    std::lock_guard lock(deliveryMutex_);
    delivery_.job = job;
    delivery_.frame = frame;
    delivery_.picture = std::move(picture);
    delivery_.full = true;
    // If frames 10, 11 and 12 arrive before the GUI thread is free, one call is queued and it
    // shows 12.
    if (delivery_.posted) return;  // the one already on its way shows the newest
    delivery_.posted = true;
    QMetaObject::invokeMethod(this, [this] { present(); }, Qt::QueuedConnection);
}

void MediaDevice::present()
{
    Delivery taken;
    {
        std::lock_guard lock(deliveryMutex_);
        // Emptying the slot also clears posted under the same lock, so the next delivery queues a
        // new call. The picture is shown outside the lock, so painting does not hold up the
        // worker.
        taken = std::exchange(delivery_, Delivery{});
    }
    // A queued call can outlive its job or its window: a picture of job 3 is dropped once job 4
    // has begun, and after Close window_ is null.
    if (!taken.full || taken.job != lastJob_ || !window_) return;
    window_->showPicture(std::move(taken.picture), taken.frame);
}

void MediaDevice::playEnded(uint64_t job)
{
    if (job != activePlay_) return;
    // Cleared before the notice, which is emitted directly here, so a handler that starts another
    // play does not have this one reported as interrupted.
    activePlay_ = 0;
    if (playNotify_) emit notified(NotifyValue::Successful);
    if (waitLoop_) waitLoop_->quit();
}

}  // namespace avi2orv
