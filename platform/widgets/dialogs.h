#pragma once

// The message boxes and the folder chooser, behind one small interface so that
// tests can answer them without a modal loop. QtDialogs is the real one.

#include <QString>

#include <optional>

class QWidget;

namespace avi2orv {

enum class MessageKind { Information, Error };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal box with a single OK button, centred on the screen.
    virtual void showMessage(MessageKind kind, const QString& title, const QString& text) = 0;

    // The modal folder chooser, starting at start (an absolute folder); the chosen
    // folder, or nothing on Cancel.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& start) = 0;
};

class QtDialogs : public Dialogs {
public:
    void showMessage(MessageKind kind, const QString& title, const QString& text) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& start) override;
};

}  // namespace avi2orv
