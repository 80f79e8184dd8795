#pragma once

// Dialogs for tests: records every message box and answers the folder chooser
// with a prepared reply, never opening a window.

#include "platform/widgets/dialogs.h"

#include <QString>

#include <optional>
#include <vector>

namespace testing_support {

class RecordingDialogs : public avi2orv::Dialogs {
public:
    struct Message {
        avi2orv::MessageKind kind;
        QString title;
        QString text;
    };

    void showMessage(avi2orv::MessageKind kind, const QString& title, const QString& text) override
    {
        messages.push_back({kind, title, text});
    }

    std::optional<QString> chooseFolder(QWidget*, const QString& start) override
    {
        chooserStarts.push_back(start);
        return folderReply;
    }

    std::vector<Message> messages;
    std::vector<QString> chooserStarts;
    std::optional<QString> folderReply;  // nothing: the user presses Cancel
};

}  // namespace testing_support
