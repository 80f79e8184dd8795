#pragma once

// The media player mp: a bar of two buttons, Play and Stop, over a media device.
// Code drives the device through the same operations as the buttons do; a click
// carries out its operation, then raises OnPostClick.
//
// Nothing thrown inside a click or a notice leaves for Qt: an error from the
// operation (such as "No MCI device open"), from OnPostClick or from OnNotify
// goes to OnError, which the window points at its exception report. A click
// whose operation failed raises no OnPostClick. Without an OnError the error is
// dropped.

#include "platform/mediaplayer/media_device.h"

#include <QWidget>

#include <exception>
#include <functional>

class QAbstractButton;

namespace avi2orv {

enum class PlayerButton { btPlay, btStop };

class MediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    std::function<void(QObject* Sender, PlayerButton Button)> OnPostClick;
    std::function<void(QObject* Sender, NotifyValue Value)> OnNotify;
    std::function<void(QObject* Sender, const std::exception& E)> OnError;

    // The device's operations; MediaDevice says what each one does.
    QString FileName() const { return device_.FileName(); }
    void setFileName(const QString& fileName) { device_.setFileName(fileName); }
    void setLocalFileName(const QByteArray& localName) { device_.setLocalFileName(localName); }
    void setNotify(bool notify) { device_.setNotify(notify); }
    void setWait(bool wait) { device_.setWait(wait); }
    bool AutoRewind() const { return device_.AutoRewind(); }
    void setAutoRewind(bool autoRewind) { device_.setAutoRewind(autoRewind); }
    MediaTimeFormat TimeFormat() const { return device_.TimeFormat(); }
    void setTimeFormat(MediaTimeFormat format) { device_.setTimeFormat(format); }
    void Open() { device_.Open(); }
    void Close() { device_.Close(); }
    int32_t Length() const { return device_.Length(); }
    void Seek(int32_t position) { device_.Seek(position); }
    void Play() { device_.Play(); }
    void Stop() { device_.Stop(); }
    int32_t Position() const { return device_.Position(); }
    MediaMode Mode() const { return device_.Mode(); }
    int Error() const { return device_.Error(); }
    QString ErrorMessage() const { return device_.ErrorMessage(); }

    MediaDevice& device() { return device_; }
    QAbstractButton* button(PlayerButton which) const;

    QSize sizeHint() const override { return {57, 20}; }

protected:
    virtual void DoPostClick(PlayerButton button);
    virtual void DoNotify(NotifyValue value);
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();
    void click(PlayerButton button);
    template <typename Action>
    void guarded(Action&& action) noexcept;

    MediaDevice device_;
    QAbstractButton* play_;
    QAbstractButton* stop_;
};

}  // namespace avi2orv
