#include "platform/widgets/directory_edit.h"

#include "platform/widgets/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace avi2orv {

namespace {

// A text field that says when a change of its text comes from the keyboard:
// while it handles a key press other than a paste, or a composed input.
class KeyedLineEdit : public QLineEdit {
public:
    KeyedLineEdit(QWidget* parent, bool& keystroke) : QLineEdit(parent), keystroke_(keystroke) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QScopedValueRollback typing(keystroke_, !event->matches(QKeySequence::Paste));
        QLineEdit::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QScopedValueRollback typing(keystroke_, true);
        QLineEdit::inputMethodEvent(event);
    }

private:
    bool& keystroke_;
};

}  // namespace

DirectoryEdit::DirectoryEdit(QWidget* parent)
    : QWidget(parent), edit_(new KeyedLineEdit(this, keystroke_)), button_(new QToolButton(this))
{
    button_->setText("...");
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A path copied from a terminal often ends in a line break; a one-line
        // field keeps none (the settings file could not store it either), and
        // the cleaned text is the one change.
        if (text.contains('\n') || text.contains('\r')) {
            QString clean = text;
            clean.remove('\r').remove('\n');
            edit_->setText(clean);
            return;
        }
        // One keystroke, one typed change: a text that the change's own handler
        // writes in return is not typed.
        const QScopedValueRollback typed(typedChange_, std::exchange(keystroke_, false));
        emit changed();
    });
    connect(edit_, &QLineEdit::editingFinished, this, &DirectoryEdit::committed);
    connect(button_, &QToolButton::clicked, this, &DirectoryEdit::browse);
}

// The text field outlives this part of the object: QWidget's destructor takes
// the focus from it, and the focus loss would raise committed, and run the
// handlers of the text, on an object that is no DirectoryEdit any more.
DirectoryEdit::~DirectoryEdit()
{
    edit_->removeEventFilter(this);
    disconnect(edit_, nullptr, this, nullptr);
}

QString DirectoryEdit::text() const
{
    return edit_->text();
}

void DirectoryEdit::setText(const QString& text)
{
    if (text == edit_->text()) return;
    edit_->setText(text);
}

void DirectoryEdit::setButtonWidth(int width)
{
    buttonWidth_ = width;
    resizeEvent(nullptr);
}

void DirectoryEdit::browse()
{
    QString name = text();
    bool action = true;
    emit beforeDialog(name, action);
    if (action && dialogs_) {
        if (const auto chosen = dialogs_->chooseFolder(window(), startFolder(name))) {
            const QString folder = QDir::cleanPath(*chosen);
            setText(folder);
            initialDir_ = folder;
        }
    }
    edit_->setFocus();
}

QString DirectoryEdit::startFolder(const QString& name) const
{
    const QString start = name.isEmpty() ? initialDir_ : name;
    const QFileInfo info(start);
    if (!start.isEmpty() && info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
    return QDir::rootPath();
}

bool DirectoryEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
            browse();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirectoryEdit::resizeEvent(QResizeEvent*)
{
    const int w = std::min(buttonWidth_, width());
    edit_->setGeometry(0, 0, width() - w, height());
    button_->setGeometry(width() - w, 0, w, height());
}

}  // namespace avi2orv
