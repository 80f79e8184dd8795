#pragma once

// The main window with its two companion windows, for tests: message boxes and
// the folder chooser are recorded and answered, the settings hooks counted.

#include "app/about_box.h"
#include "browser/main_window.h"
#include "platform/errors/errors.h"
#include "settings/jpegset.h"
#include "tests/platform/widgets/recording_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace testing_support {

class TestForm : public TForm1 {
public:
    using TForm1::TForm1;

    void LoadSettings() override
    {
        ++loads;
        workDirAtLoad = WorkDir;
        folderAtLoad = QDir::currentPath();
        if (loadError) throw avi2orv::Error(loadError);
    }
    void SaveSettings() override { ++saves; }

    int loads = 0;
    int saves = 0;
    QString workDirAtLoad;
    QString folderAtLoad;
    const char* loadError = nullptr;
};

struct Shell {
    Shell() { form.attachWindows(jpegSet, aboutBox); }

    // Shows the main window and makes it the active one, as the user sees it.
    void show()
    {
        form.show();
        QApplication::setActiveWindow(&form);
        if (!QTest::qWaitForWindowActive(&form)) ADD_FAILURE() << "main window not active";
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : dialogs.messages) texts << m.text;
        return texts;
    }

    RecordingDialogs dialogs;
    TestForm form{dialogs};
    TJPEGSet jpegSet;
    TAboutBox aboutBox;
    QSignalSpy closes{&form, &TForm1::closed};
};

// The process's current folder for one test, put back afterwards.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder) : saved_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

}  // namespace testing_support
