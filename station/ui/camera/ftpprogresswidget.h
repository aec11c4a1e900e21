// The "远程传输" window: a small frameless window that follows an image
// synchronisation over FTP (bar, done/total count, newest log line first).
// The shell opens it, feeds it transfer progress events and closes it when
// its close button is pressed.
#pragma once

#include "framelesswindow.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

class FtpProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FtpProgressWidget(QWidget* parent);

    // progress 0..100: count, bar and path; 101 up to date; 102 path
    // updated; 103 path updated and finished; above 103 nothing.
    // A log of more than 100 lines is emptied first.
    void updateProgressInfo(int progress, qint64 done, qint64 total, const QString& path);

    QProgressBar* progressBar() const { return m_bar; }
    QLabel* countLabel() const { return m_count; }
    QPlainTextEdit* log() const { return m_log; }
    QToolButton* closeButton() const { return m_close; }

signals:
    // The close button was pressed; the window does not close itself.
    void signalWidgetClosed();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void insertLine(const QString& text);

    QProgressBar* m_bar;
    QLabel* m_count;
    QPlainTextEdit* m_log;
    QToolButton* m_close;
    WindowDrag m_drag;
};
