#pragma once

// The "Output Settings" dialog. For now the window only: its caption, its size
// and its place; the controls come with the output settings.

#include <QDialog>

class TJPEGSet : public QDialog {
    Q_OBJECT

public:
    explicit TJPEGSet(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};
