// The handlers of the "Output Settings" dialog: the options of prev, the digit
// filter of the size fields, the digit count, Apply, show and close.

#include "settings/jpegset.h"

#include "convert/save_as_jpeg.h"
#include "platform/imageview/image_view.h"
#include "platform/imageview/load_image_file.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset_host.h"
#include "settings/radio_group.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace avi2orv;

namespace {

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

void TJPEGSet::RadioGroup1Click(QObject*)
{
    switch (RadioGroup1->ItemIndex()) {
    case 0: prev->setJPEGPixelFormat(JpegPixelFormat::jf24Bit); break;
    case 1: prev->setJPEGPixelFormat(JpegPixelFormat::jf8Bit); break;
    default: break;
    }
    OKBtn->setEnabled(true);
}

void TJPEGSet::RadioGroup2Click(QObject*)
{
    switch (RadioGroup2->ItemIndex()) {
    case 0: prev->setJPEGPerformance(JpegPerformance::jpBestQuality); break;
    case 1: prev->setJPEGPerformance(JpegPerformance::jpBestSpeed); break;
    default: break;
    }
    OKBtn->setEnabled(true);
}

void TJPEGSet::CheckBox1Click(QObject*)
{
    prev->setJPEGGrayscale(CheckBox1->isChecked());
    OKBtn->setEnabled(true);
}

void TJPEGSet::CheckBox2Click(QObject*)
{
    prev->setJPEGSmoothing(CheckBox2->isChecked());
    OKBtn->setEnabled(true);
}

void TJPEGSet::tbarChange(QObject*)
{
    RxLabel1->setText("Compression [" + QString::number(tbar->Position()) + "].");
    prev->setJPEGCompressionQuality(uint8_t(tbar->Position()));
    OKBtn->setEnabled(true);
}

void TJPEGSet::StretchClick(QObject*)
{
    const bool stretched = Stretch->isChecked();
    resX->setEnabled(stretched);
    resY->setEnabled(stretched);
    if (stretched)
        currentres->setText(resX->text() + "x" + resY->text());
    else
        currentres->setText(QString::number(host().frameWidth()) + "x" + QString::number(host().frameHeight()));
    OKBtn->setEnabled(true);
}

// Writing the result back raises the edit's change event again, so this runs
// once more on its own result: a text with no digit at all ends as "320".
void TJPEGSet::filterDigits(QLineEdit* edit)
{
    const QString text = edit->text();
    if (text.isEmpty()) {
        edit->setText("320");
    } else {
        QString digits;
        for (QChar c : text)
            if (isDecimalDigit(c)) digits += c;
        edit->setText(digits);
    }
    OKBtn->setEnabled(true);
}

void TJPEGSet::resXChange(QObject*)
{
    filterDigits(resX);
}

void TJPEGSet::resYChange(QObject*)
{
    filterDigits(resY);
}

void TJPEGSet::Edit1Change(QObject*)
{
    const QString text = Edit1->text();
    const bool oneDigit = text.size() == 1 && isDecimalDigit(text[0]);
    host().setDigitCount(oneDigit ? uint16_t(text[0].unicode() - u'0') : uint16_t(5));
    OKBtn->setEnabled(true);
}

void TJPEGSet::OKBtnClick(QObject*)
{
    tbarChange(nullptr);
    StretchClick(nullptr);
    ImageView& Preview = host().preview();
    if (host().aviLoaded()) {
        const std::string sample = (host().workDir() + "swap.jpg").toStdString();
        prev->assignPicture(Preview);
        SaveAsJPEG(*prev, sample);
        // Whatever the read-back meets, prev never goes on showing the
        // uncompressed frame as if it were the sample.
        prev->clearPicture();
        LoadImageFile(*prev, sample);
        prev->repaint();
    }
    Preview.setJPEGPixelFormat(prev->JPEGPixelFormat());
    Preview.setJPEGGrayscale(prev->JPEGGrayscale());
    Preview.setJPEGPerformance(prev->JPEGPerformance());
    Preview.setJPEGSmoothing(prev->JPEGSmoothing());
    Preview.setJPEGCompressionQuality(prev->JPEGCompressionQuality());
    OKBtn->setEnabled(false);
}

void TJPEGSet::FormShow(QObject*)
{
    prev->assignPicture(host().preview());
    OKBtnClick(nullptr);
    OKBtn->setEnabled(false);
}

void TJPEGSet::CancelBtnClick(QObject*)
{
    hide();
}
