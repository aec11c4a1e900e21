#include "patrolcore/ko_progressDlg.h"

ko_progressDlg::ko_progressDlg(QWidget* parent)
    : QProgressDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setCancelButton(nullptr);
    setRange(0, 100);
    setAutoClose(true);
    setAutoReset(true);
    setMinimumDuration(0);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(450, 30);
    // QProgressDialog shows itself after a delay once a value is set; the
    // windows show and close it themselves.
    cancel();
    reset();
}

void ko_progressDlg::SetMsg(const QString& text)
{
    setLabelText(text);
}

void ko_progressDlg::SetProgressValue(int value)
{
    setValue(qBound(0, value, 100));
}
