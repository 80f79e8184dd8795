// Shows the "Output Settings" dialog in a real window for the real-window check:
// an AVI open with a frame of colour bars over a grey ramp, the sample written
// into the folder given. Ends when the dialog is hidden (Close or Esc).
// usage: settings-show-dialog WORK_FOLDER

#include "settings/jpegset.h"
#include "tests/settings/fake_host.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <cstdio>

namespace {

QImage barsOverRamp()
{
    QImage frame(320, 240, QImage::Format_RGB888);
    QPainter p(&frame);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i) p.fillRect(i * 40, 0, 40, 160, bars[i]);
    for (int x = 0; x < 320; ++x) {
        p.setPen(QColor(x * 255 / 319, x * 255 / 319, x * 255 / 319));
        p.drawLine(x, 160, x, 239);
    }
    return frame;
}

class QuitOnHide : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER\n", argv[0]);
        return 2;
    }
    testing_support::FakeHost host;
    host.AviLoaded = true;
    host.WorkDir = QString::fromLocal8Bit(argv[1]) + "/";
    host.Preview.setPicture(barsOverRamp());

    TJPEGSet JPEGSet;
    JPEGSet.setHost(&host);
    JPEGSet.setErrorReport([](QObject*, const std::exception& e) { std::fprintf(stderr, "report: %s\n", e.what()); });
    QuitOnHide quit;
    JPEGSet.installEventFilter(&quit);
    JPEGSet.show();
    return application.exec();
}
