/*
 * Sets up a frameless progress dialog on a 0 to 100 scale that blocks the whole application while
 * shown and has no cancel button, and passes label text and progress values on to it.
 */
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
    setStyleSheet(QStringLiteral(
        "QProgressDialog{background:rgba(0,31,58,200);}"
        "QProgressBar{color:rgba(255,255,255,255);}"
        "QLabel{color:rgb(255,255,255);}"
        "QPushButton{background:rgb(0,90,120);color:rgb(10,231,252);border:5px solid rgb(0,90,120);"
        "font-family:YouYuan;font-size:11px;font-weight:bold;}"
        "QPushButton:hover{background:rgb(0,82,155);color:rgb(255,255,255);border:5px solid rgb(0,90,120);"
        "font-family:YouYuan;font-size:11px;font-weight:bold;}"));
    // QProgressDialog shows itself after a delay once a value is set; the
    // windows show and close it themselves.
    cancel();
    // Clears the cancelled flag that cancel() sets, so wasCanceled() starts out false.
    reset();
}

void ko_progressDlg::SetMsg(const QString& text)
{
    setLabelText(text);
}

void ko_progressDlg::SetProgressValue(int value)
{
    // Clamped, so 130 counts as 100; reaching 100 resets and hides the dialog.
    setValue(qBound(0, value, 100));
}
