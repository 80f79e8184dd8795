#pragma once

// A folder field: a one-line text field with a browse button at its right end
// (Alt+Down in the field presses it too). It raises its change event after every
// change of its text and never when the same text is written, and tells typing
// from other changes; it is committed by Enter and when the focus leaves it.
// Before browsing it raises beforeDialog, then opens the folder chooser of the
// Dialogs it was given.

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace avi2orv {

class Dialogs;

class DirectoryEdit : public QWidget {
    Q_OBJECT

public:
    explicit DirectoryEdit(QWidget* parent = nullptr);
    ~DirectoryEdit() override;

    QString text() const;
    void setText(const QString& text);

    // Where the chooser starts when the text is empty.
    QString initialDir() const { return initialDir_; }
    void setInitialDir(const QString& dir) { initialDir_ = dir; }

    void setButtonWidth(int width);
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }

    // The browse button's press: beforeDialog, the chooser, and on OK the chosen
    // folder as the text and as the initial folder.
    void browse();

    // True while the change event of a keystroke in the field is raised: a letter,
    // a deletion, an undo. A paste, a drop, the browse and a text written from
    // code are no typing.
    bool typing() const { return typedChange_; }

signals:
    void changed();
    // The user is done with the text: Enter, or the focus left the field.
    void committed();
    // The handler may change the start text and clear action to stop the browse.
    void beforeDialog(QString& name, bool& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString startFolder(const QString& name) const;

    QLineEdit* edit_;
    QToolButton* button_;
    Dialogs* dialogs_ = nullptr;
    QString initialDir_;
    int buttonWidth_ = 16;
    bool keystroke_ = false;    // a key press is being handled by the text field
    bool typedChange_ = false;  // the change being raised came from it
};

}  // namespace avi2orv
