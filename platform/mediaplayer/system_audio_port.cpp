/*
 * Plays sound through Qt's audio sink on a thread kept for it. start() and stop() run open() and
 * close() on that thread and block until they are done, so the sink, its timer and its feed are
 * touched there alone. The sink draws samples through PullDevice, while the timer stores the
 * played count in atomics, from which framesPlayed() answers other threads.
 */
#include "platform/mediaplayer/system_audio_port.h"

#include "platform/mediaplayer/play_schedule.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace avi2orv::media {

namespace {

// How much sound the sink keeps queued, and how often the port reads how far
// the sink has played.
constexpr qint64 kBufferMicroseconds = 100'000;
constexpr int kClockMilliseconds = 2;

decoder::SampleType sampleTypeOf(QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8: return decoder::SampleType::UInt8;
    case QAudioFormat::Int32: return decoder::SampleType::Int32;
    case QAudioFormat::Float: return decoder::SampleType::Float;
    // Takes in Int16 itself and Unknown; the latter does not get this far, because
    // makeSystemAudioPort() rejects invalid formats.
    default: return decoder::SampleType::Int16;
    }
}

int64_t steadyNanos() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// What the sink reads: whatever the port's pull gives.
class PullDevice : public QIODevice {
public:
    PullDevice(AudioPort::Pull pull, qint64 frameBytes) : pull_(std::move(pull)), frameBytes_(frameBytes)
    {
        // Unbuffered: what the sink asks for is what is pulled, nothing waits in between.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // Claims at least 65536 bytes at any time, so that the sink does not take the source for
    // empty.
    qint64 bytesAvailable() const override { return (1 << 16) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // Only whole frames are pulled: a request for 1023 bytes at 4 bytes a frame gives 255
        // frames, or 1020 bytes.
        const qint64 frames = max / frameBytes_;
        return qint64(pull_(reinterpret_cast<uint8_t*>(data), size_t(frames))) * frameBytes_;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioPort::Pull pull_;
    qint64 frameBytes_;
};

class SystemAudioPort : public AudioPort {
public:
    SystemAudioPort(const QAudioDevice& device, const QAudioFormat& format) : device_(device), qformat_(format)
    {
        format_ = {format.sampleRate(), format.channelCount(), sampleTypeOf(format.sampleFormat())};
        thread_.setObjectName("sound");
        thread_.start();
        context_ = new QObject;
        // Calls invoked on context_ now run on thread_. Those below block until they are done, so
        // start(), stop() and the destructor must not be called on that thread, which would wait
        // for itself.
        context_->moveToThread(&thread_);
    }

    ~SystemAudioPort() override
    {
        stop();
        // Deleted on its own thread and before quit(), since the blocking call needs the event
        // loop still running.
        QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    decoder::PcmFormat format() const override { return format_; }

    bool start(Pull pull) override
    {
        // A second start closes the earlier sink first, so open() does not overwrite live
        // pointers.
        stop();
        bool ok = false;
        QMetaObject::invokeMethod(context_, [&] { ok = open(std::move(pull)); }, Qt::BlockingQueuedConnection);
        return ok;
    }

    void stop() override
    {
        QMetaObject::invokeMethod(context_, [this] { close(); }, Qt::BlockingQueuedConnection);
    }

    std::optional<int64_t> framesPlayed() const override
    {
        if (failed_) return std::nullopt;
        int64_t frames = played_;
        // Between two readings the sound goes on at its rate.
        if (active_) {
            // Counts on for at most 4 ms, two timer periods, so a late timer cannot let the count
            // run away. At 48000 Hz, 1.5 ms after a reading adds 72 frames, and the limit is 192.
            // The lower bound of zero covers a reading stored just after the time was taken.
            const int64_t since = std::min<int64_t>(steadyNanos() - readAt_, int64_t(kClockMilliseconds) * 2'000'000);
            frames += std::max<int64_t>(since, 0) * format_.sampleRate / 1'000'000'000;
        }
        return frames;
    }

private:
    // On the port's thread.
    bool open(Pull pull)
    {
        // Reset before the sink starts, as its state changes may already set active_ and failed_.
        played_ = 0;
        readAt_ = steadyNanos();
        failed_ = false;
        active_ = false;
        feed_ = new PullDevice(std::move(pull), qint64(format_.bytesPerFrame()));
        sink_ = new QAudioSink(device_, qformat_);
        sink_->setBufferSize(qformat_.bytesForDuration(kBufferMicroseconds));
        QObject::connect(sink_, &QAudioSink::stateChanged, context_, [this](QAudio::State state) {
            active_ = state == QAudio::ActiveState;
            // A stop without an error, such as the one close() makes, is no failure.
            if (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError) failed_ = true;
        });
        timer_ = new QTimer;
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, context_, [this] { readClock(); });
        sink_->start(feed_);
        timer_->start(kClockMilliseconds);
        // On failure the sink, feed and timer stay allocated until close() runs.
        return sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState;
    }

    void readClock()
    {
        if (!sink_) return;
        // Microseconds to frames: 2'000'000 at 44100 Hz gives 88200.
        played_ = sink_->processedUSecs() * format_.sampleRate / 1'000'000;
        readAt_ = steadyNanos();
    }

    void close()
    {
        if (!sink_) return;
        // The timer goes first and the feed last, because the sink reads from the feed until it is
        // stopped and deleted. The null sink_ makes a repeated close() do nothing.
        delete timer_;
        timer_ = nullptr;
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
        delete feed_;
        feed_ = nullptr;
        active_ = false;
    }

    QAudioDevice device_;
    QAudioFormat qformat_;
    decoder::PcmFormat format_;
    QThread thread_;
    QObject* context_;
    QAudioSink* sink_ = nullptr;
    PullDevice* feed_ = nullptr;
    QTimer* timer_ = nullptr;
    std::atomic<int64_t> played_{0}, readAt_{0};
    std::atomic<bool> active_{false}, failed_{false};
};

QtMessageHandler passOn = nullptr;

// A machine without a sound server plays without sound, and says nothing of it:
// Qt's PulseAudio back end would print that it found none.
void quietAboutNoServer(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith("PulseAudioService:")) return;
    if (passOn)
        passOn(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

QAudioDevice defaultOutput()
{
    // The message handler serves the whole process, so it is replaced only for the device lookup.
    // Messages from other threads meanwhile go through the filter too and are passed on.
    passOn = qInstallMessageHandler(quietAboutNoServer);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    qInstallMessageHandler(passOn);
    return device;
}

}  // namespace

// Returns null when there is no output device or no valid format. The requested rate is used only
// if the device supports its preferred format at that rate; otherwise, or for a rate of zero or
// less, the preferred rate stays. Callers must therefore read the actual rate from format().
std::unique_ptr<AudioPort> makeSystemAudioPort(int sampleRate)
{
    const QAudioDevice device = defaultOutput();
    if (device.isNull()) return nullptr;
    QAudioFormat format = device.preferredFormat();
    QAudioFormat atRate = format;
    atRate.setSampleRate(sampleRate);
    if (sampleRate > 0 && device.isFormatSupported(atRate)) format = atRate;
    if (!format.isValid()) return nullptr;
    return std::make_unique<SystemAudioPort>(device, format);
}

}  // namespace avi2orv::media
