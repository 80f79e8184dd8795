#pragma once

// The main window Form1: its controls, its menu and its handlers. The layout and
// the wiring of events to handlers live in main_window.cpp; the handlers live in
// the folder of the subsystem they belong to (app/ for the shell commands,
// browser/ for the folders, the file list and marking).

#include "app/app_events.h"
#include "avi/avicap.h"
#include "settings/jpegset_host.h"

#include <QMainWindow>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QMenu;
class QMenuBar;
class QTimer;

namespace avi2orv {
class Dialogs;
class DirectoryEdit;
class FrameWriter;
class FileListBox;
class ImageView;
class MediaPlayer;
enum class PlayerButton;
enum class NotifyValue;
class PictureButton;
class ShadowLabel;
class StatusBar;
class TrackBar;
struct NumberedFrame;
}  // namespace avi2orv

class TJPEGSet;
class TAboutBox;

class TForm1 : public QMainWindow, public avi2orv::JPEGSetHost {
    Q_OBJECT

public:
    explicit TForm1(avi2orv::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The settings dialog and the about box, created after this window.
    void attachWindows(TJPEGSet& jpegSet, TAboutBox& aboutBox);

    avi2orv::Dialogs& dialogs() const { return dialogs_; }

    // Runs one handler inside the application-wide exception report.
    template <typename Handler>
    void guarded(QObject* sender, Handler&& handler)
    {
        AppEvents1.run(sender, std::forward<Handler>(handler));
    }

    // Where the media player's button bar goes, in client coordinates.
    static constexpr QRect kMediaPlayerPlace{9, 357, 57, 20};

    // Shell commands (app/).
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void BitBtn3Click(QObject* Sender);
    void Config1Click(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void MarkIn1Click(QObject* Sender);
    void MarkOut1Click(QObject* Sender);
    void Play1Click(QObject* Sender);
    void Stop1Click(QObject* Sender);
    void About2Click(QObject* Sender);
    void Contents1Click(QObject* Sender);
    void AppEvents1Exception(QObject* Sender, const std::exception& E);

    // The settings file (app/): loaded at the show, saved at the close.
    virtual void LoadSettings();
    virtual void SaveSettings();

    // Folders and file list (browser/).
    void AVIDirChange(QObject* Sender);
    void AVIDirCommit(QObject* Sender);
    void AVIDirBeforeDialog(QObject* Sender, QString& Name, bool& Action);
    void NMBDirBeforeDialog(QObject* Sender, QString& Name, bool& Action);

    // Opening an AVI, the frame preview and playback (browser/).
    void AVIFilesClick(QObject* Sender);
    void ShowFrame(int32_t n);
    void tbChange(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void mpPostClick(QObject* Sender, avi2orv::PlayerButton Button);
    void mpNotify(QObject* Sender, avi2orv::NotifyValue Value);

    // Marking (browser/).
    void BInClick(QObject* Sender);
    void BoutClick(QObject* Sender);

    // The conversion run (convert/).
    void ConvBtnClick(QObject* Sender);

    // What the Output Settings dialog reads from this window.
    bool aviLoaded() const override { return AviLoaded; }
    uint16_t frameWidth() const override { return FrameWidth; }
    uint16_t frameHeight() const override { return FrameHeight; }
    QString workDir() const override { return WorkDir; }
    avi2orv::ImageView& preview() override { return *Preview; }
    void setDigitCount(uint16_t value) override { DigitCount = value; }

    // The program's private working folder, with a final separator; set at the first show.
    QString WorkDir;
    // An AVI is open: set by a complete opening, cleared by a player error after one.
    bool AviLoaded = false;
    // The size of frame 0 of the last AVI selected; 0 when it could not be shown.
    uint16_t FrameWidth = 320;
    uint16_t FrameHeight = 240;
    // The output stem made from the opened AVI's name.
    QString BaseName = "NoName";
    // The conversion run's state: a Stop asks the running loop to leave.
    bool CancelRequested = false;
    int32_t FrameCounter = 0;
    QString OutputFileName;
    // The width of the frame numbers, 0..9, set by the Output Settings dialog.
    uint16_t DigitCount = 5;

    avi2orv::ShadowLabel* lIn;
    avi2orv::ShadowLabel* finfo;
    avi2orv::ShadowLabel* LOut;
    QFrame* panel;
    avi2orv::ImageView* Preview;  // fills panel
    avi2orv::TrackBar* tb;
    avi2orv::PictureButton* BIn;
    avi2orv::ShadowLabel* position;
    avi2orv::PictureButton* Bout;
    avi2orv::ShadowLabel* RxLabel2;
    avi2orv::DirectoryEdit* AVIDir;
    QGroupBox* GroupBox1;
    avi2orv::FileListBox* AVIFiles;
    avi2orv::ShadowLabel* RxLabel1;
    avi2orv::DirectoryEdit* NMBDir;
    QGroupBox* GroupBox2;
    QCheckBox* ZeroNum;
    QCheckBox* InverseSel;
    avi2orv::PictureButton* ConvBtn;
    avi2orv::PictureButton* BitBtn2;
    avi2orv::PictureButton* BitBtn3;
    avi2orv::StatusBar* sb;
    avi2orv::MediaPlayer* mp;
    QTimer* Timer1;
    TAVIcap AVICap;

    QMenuBar* MainMenu1;
    QMenu* Files1;
    QMenu* Edit1;
    QMenu* Help1;
    QAction* Config1;
    QAction* Exit1;
    QAction* MarkIn1;
    QAction* MarkOut1;
    QAction* Play1;
    QAction* Stop1;
    QAction* Contents1;
    QAction* About2;

    TAppEvents AppEvents1;

    TJPEGSet* JPEGSet = nullptr;
    TAboutBox* AboutBox = nullptr;

signals:
    // The close went ahead: the message loop is to end.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls(QWidget* client);
    avi2orv::DirectoryEdit* folderField(QWidget* client, const char* name, QRect geometry, int buttonWidth,
                                        const QString& text);
    void createMenu();
    void wireEvents();
    void setTabOrder();
    void showMarks();
    void showFileInfo(const QString& name);
    void showFileInfo(const QString& name, const QString& count);
    void showNoFrames(const QString& path);
    void showPlayerMode();
    void showPosition(int32_t frame);  // "frame/last" beside the track bar
    void showLatestFrameSoon();
    void followStop();

    // The conversion run (convert/).
    struct ConversionPlan;
    bool RunGoing() const;
    void StopRun();
    void showFailed();
    bool ConvertFrames(const ConversionPlan& plan, uint64_t run);
    void SaveFrame(const ConversionPlan& plan, avi2orv::NumberedFrame frame);
    void writeFrame();
    void finishWriting();
    struct FrameInHand;
    struct FrameWriting {
        FrameWriting();
        ~FrameWriting();
        std::unique_ptr<avi2orv::FrameWriter> writer;  // made at the first run
        std::vector<FrameInHand> inHand;  // the frames it may not have written yet, and the one before them
        QString lastWritten;              // the progress text of the run's last frame in place, once known
    };
    FrameWriting frameWriting_;

    template <typename Source, typename Signal>
    void on(Source* source, Signal signal, void (TForm1::*handler)(QObject*));

    avi2orv::Dialogs& dialogs_;
    bool followingPlay_ = false;  // the last tick saw the player playing
    uint64_t runsStarted_ = 0;  // the latest run is the one that goes on
    bool aviDirUnapplied_ = false;  // AVIDir holds typed text that named no folder
    bool latestFrameWanted_ = false;  // the bar moved by a key's repeat; its frame is not shown yet
    bool latestFrameQueued_ = false;
};
