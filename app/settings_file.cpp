// The settings file "avi2orv.ini": read once at the main window's first show,
// right after WorkDir is taken, and written once at its close.
//
// Putting a value into a control has the effect of the user changing it: the
// control's own handler runs, and only when the value differs. The quality
// slider runs none, since code never moves it as the user would.

#include "browser/main_window.h"

#include "platform/ini/ini_file.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"
#include "settings/radio_group.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>

using avi2orv::TIniFile;

namespace {

const char* const kIniName = "avi2orv.ini";
const char* const kDefault = "Default";
const char* const kNumbering = "Numbering";
const char* const kCopyright = "Copyright";
const char* const kAuthor = "By avi2orv developers";
const char* const kTrademarks = "NEMBRA and Orvanta are trademarks of their rightful owners.";

QString readText(const TIniFile& ini, const char* section, const char* key, const char* fallback)
{
    return QString::fromStdString(ini.ReadString(section, key, fallback));
}

}  // namespace

void TForm1::LoadSettings()
{
    TIniFile ini(kIniName);
    // Never the file system's root: the home folder's, which Convert reports
    // as missing until it is made.
    NMBDir->setText(readText(ini, kDefault, "NMBDir", "~/Orvanta-Link/frames/"));

    // The AVI folder is applied to the file list also when the text is the same.
    // An error here is reported at once and the load goes on.
    const QString aviDir = readText(ini, kDefault, "AVIDir", "/");
    if (aviDir == AVIDir->text())
        guarded(AVIDir, [&] { AVIDirChange(AVIDir); });
    else
        AVIDir->setText(aviDir);

    // Edits, check boxes and radio groups raise their own events when their
    // state changes, so their handlers run exactly when the value differs.
    TJPEGSet& d = *JPEGSet;
    d.tbar->setPosition(std::clamp(ini.ReadInteger(kDefault, "Compression", 70), 1, 100));
    d.RadioGroup1->setItemIndex(ini.ReadInteger(kDefault, "PixelFormat", 0));
    d.RadioGroup2->setItemIndex(ini.ReadInteger(kDefault, "Performance", 1));
    d.CheckBox1->setChecked(ini.ReadBool(kDefault, "GrayScale", false));
    d.CheckBox2->setChecked(ini.ReadBool(kDefault, "Smoth", true));
    d.resX->setText(readText(ini, kDefault, "StretchX", "320"));
    d.resY->setText(readText(ini, kDefault, "StretchY", "240"));
    d.Stretch->setChecked(ini.ReadBool(kDefault, "IsStretch", false));
    d.Edit1->setText(readText(ini, kNumbering, "Digits", "5"));
    ZeroNum->setChecked(ini.ReadBool(kNumbering, "ZeroNum", true));
    InverseSel->setChecked(ini.ReadBool(kNumbering, "InverseSel", false));
}

void TForm1::SaveSettings()
{
    // A settings file that cannot be written costs the settings, never the close.
    try {
        TIniFile ini(kIniName);
        const TJPEGSet& d = *JPEGSet;
        ini.WriteString(kDefault, "NMBDir", NMBDir->text().toStdString());
        ini.WriteString(kDefault, "AVIDir", AVIDir->text().toStdString());
        ini.WriteInteger(kDefault, "Compression", d.tbar->Position());
        ini.WriteInteger(kDefault, "PixelFormat", d.RadioGroup1->ItemIndex());
        ini.WriteInteger(kDefault, "Performance", d.RadioGroup2->ItemIndex());
        ini.WriteBool(kDefault, "GrayScale", d.CheckBox1->isChecked());
        ini.WriteBool(kDefault, "Smoth", d.CheckBox2->isChecked());
        ini.WriteString(kCopyright, "Author", kAuthor);
        ini.WriteString(kCopyright, "Trademarks1", kTrademarks);
        ini.WriteString(kDefault, "StretchX", d.resX->text().toStdString());
        ini.WriteString(kDefault, "StretchY", d.resY->text().toStdString());
        ini.WriteBool(kDefault, "IsStretch", d.Stretch->isChecked());
        ini.WriteString(kNumbering, "Digits", d.Edit1->text().toStdString());
        ini.WriteBool(kNumbering, "ZeroNum", ZeroNum->isChecked());
        ini.WriteBool(kNumbering, "InverseSel", InverseSel->isChecked());
    } catch (...) {
    }
}
