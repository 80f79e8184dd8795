/*
 * Asks through Qt's own modal dialogs, so a call returns only once the user has closed its dialog.
 */
#include "platform/widgets/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace avi2orv {

void QtDialogs::showMessage(MessageKind kind, const QString& title, const QString& text)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, title, text,
                    QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent, const QString& start)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), start);
    // On Cancel Qt returns an empty string, turned into nullopt so that callers never take it for
    // a path.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

}  // namespace avi2orv
