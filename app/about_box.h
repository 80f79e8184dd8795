#pragma once

// The about box: the program's picture, its name, the authorship line and a
// three-line notice. It has no code of its own: OK, Enter or the close box closes it.

#include <QDialog>
#include <QPixmap>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace avi2orv {
class ShadowLabel;
}

// "Version 1.01, avi2orv developers": the version as avi2orv-batch --version gives it.
QString authorshipLine();
inline constexpr const char* kNoticeLines[3] = {
    "Turns a stretch of an AVI video into numbered JPEG stills",
    "for the NEMBRA PC link of the Orvanta system.",
    "Free to use and share; it comes without any warranty.",
};

// The 200 x 100 picture of the about box.
QPixmap aboutPicture();

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* Image1;
    QFrame* Bevel1;
    avi2orv::ShadowLabel* RxLabel3;
    avi2orv::ShadowLabel* AppName;
    avi2orv::ShadowLabel* RxLabel1;
    avi2orv::ShadowLabel* RxLabel2;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};
