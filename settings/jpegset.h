#pragma once

// The "Output Settings" dialog JPEGSet: the JPEG quality of the output files, the
// width of the frame numbers and the decode options of its own preview prev,
// which shows the main window's frame as it looks after compression. Non-modal;
// the main window shows it and loads and saves its controls' states.
//
// Every control raises its event as the class library's would: check boxes and
// radio groups when their state changes (by the user or from code), edits on
// every change of their text, the slider tbar only when the user moves it. So
// putting a value into a control from code (setChecked, setItemIndex, setText)
// runs its handler exactly as a user's change does. Handlers raised by controls
// and by the show run inside a guard that hands errors to the error report;
// OKBtnClick called directly throws to its caller.

#include "app/app_events.h"

#include <QDialog>

#include <exception>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace avi2orv {
class ImageView;
class JPEGSetHost;
class RadioGroup;
class ShadowLabel;
class TrackBar;
}  // namespace avi2orv

class TJPEGSet : public QDialog {
    Q_OBJECT

public:
    explicit TJPEGSet(QWidget* parent = nullptr);
    ~TJPEGSet() override;

    // The window served; until one is set (or after nullptr) the dialog stands
    // alone: no AVI, frames of 320 x 240, an empty picture and no working folder.
    // The host must outlive the dialog or be unset first.
    void setHost(avi2orv::JPEGSetHost* host);
    // Receives every error that leaves a handler run by a control or the show.
    void setErrorReport(std::function<void(QObject* Sender, const std::exception& E)> report);

    void RadioGroup1Click(QObject* Sender);
    void RadioGroup2Click(QObject* Sender);
    void CheckBox1Click(QObject* Sender);
    void CheckBox2Click(QObject* Sender);
    void tbarChange(QObject* Sender);
    void StretchClick(QObject* Sender);
    void resXChange(QObject* Sender);
    void resYChange(QObject* Sender);
    void Edit1Change(QObject* Sender);
    // Apply; also run by every conversion at its start.
    void OKBtnClick(QObject* Sender);
    void FormShow(QObject* Sender);
    void CancelBtnClick(QObject* Sender);

    QGroupBox* GroupBox2;
    QLabel* Label1;  // "Width"
    QLineEdit* resX;
    QLabel* Label2;  // "Height"
    QLineEdit* resY;
    QCheckBox* Stretch;
    QLabel* currentres;
    QLabel* Label3;  // "Digits"
    QLineEdit* Edit1;
    avi2orv::ShadowLabel* RxLabel1;
    avi2orv::TrackBar* tbar;
    avi2orv::RadioGroup* RadioGroup1;
    avi2orv::RadioGroup* RadioGroup2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QGroupBox* GroupBox1;
    avi2orv::ImageView* prev;

protected:
    void showEvent(QShowEvent* event) override;
    // Esc and the close box go through "Close".
    void reject() override;

private:
    class StandAlone;

    void createControls();
    void wireEvents();
    avi2orv::JPEGSetHost& host() const;
    void filterDigits(QLineEdit* edit);

    template <typename Source, typename Signal>
    void on(Source* source, Signal signal, void (TJPEGSet::*handler)(QObject*));

    TAppEvents AppEvents;
    std::unique_ptr<StandAlone> standAlone_;
    avi2orv::JPEGSetHost* host_ = nullptr;
    bool placed_ = false;
};
