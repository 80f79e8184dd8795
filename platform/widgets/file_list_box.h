#pragma once

// The file list: the names of the files in one folder that match a mask, hidden
// files and sub-folders left out, sorted without regard to case, at most one of
// them selected. Applying a path moves it to another folder and makes that folder
// the process's current folder. A name that is not valid UTF-8 is listed too,
// shown with replacement characters; its entry keeps the name's own bytes.
// entryClicked is raised whenever the user changes the selection by mouse or
// keyboard, never when code changes it.

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace avi2orv {

class FileListBox : public QListWidget {
    Q_OBJECT

public:
    // Shows the process's current folder.
    explicit FileListBox(QWidget* parent = nullptr);

    // Absolute, without a final separator except for the root.
    QString folder() const { return folder_; }
    QString mask() const { return mask_; }
    void setMask(const QString& mask);
    QStringList entries() const;

    // The folder, a separator and the selected entry's name; empty when none is
    // selected. A name that is not valid UTF-8 shows replacement characters
    // here; selectedFile() is the path as the file system has it.
    QString selectedPath() const;
    QByteArray selectedFile() const;
    void selectEntry(const QString& name);

    // Moves the list to the folder that text names; a last part with "*" or "?"
    // becomes the mask, an existing file's name is selected. Throws OsError when the
    // folder cannot be entered, and then list, mask and current folder stay as they were.
    void applyPath(const QString& text);

    // Reads the folder again, with no entry selected.
    void reread();

signals:
    void entryClicked();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void userSelectionChanged();
    static void enterFolder(const QString& folder);

    QString folder_;
    QString mask_ = "*.avi";
    int selectedRow_ = -1;
    bool changingFromCode_ = false;
};

}  // namespace avi2orv
