#pragma once

// SIGTERM, SIGHUP and SIGINT (a log-out, a kill, Ctrl-C in the terminal that
// started the program) delivered to the GUI thread as a Qt signal, so that the
// program can end as Exit ends it. The handler only writes the signal's number
// into a pipe; a socket notifier reads it in the message loop. Nothing of Qt
// runs inside the handler.

#include <QObject>

class QSocketNotifier;

namespace avi2orv {

class ShutdownSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; one object at a time.
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;  // the signals' default actions come back

signals:
    void received(int number);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace avi2orv
