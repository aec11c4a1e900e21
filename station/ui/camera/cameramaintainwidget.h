// The "相机维护" page of the camera settings tool box: pick a firmware
// package ("*.bin") and upload it to the selected camera or to every
// connected camera. Only a user of power 0 may use it. The page sends
// nothing itself: signalClientUpdate goes to the tool box, and the upload's
// progress and end come back from the shell through the public members.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

class CameraMaintainWidget : public QWidget
{
    Q_OBJECT
public:
    CameraMaintainWidget(int userPower, QWidget* parent);
    // With the logged-in user's power.
    explicit CameraMaintainWidget(QWidget* parent = nullptr);
    ~CameraMaintainWidget() override;

    // Bytes sent of total; the bar counts in per-mille, so packages above
    // 2 GiB show as well.
    void setUploadProgress(qint64 sent, qint64 total);
    // The camera reported the new firmware: hides the progress row.
    void resetUpgradeView(const QString& sn, const QString& version);
    // One package of an all-camera upgrade has been uploaded.
    void setUploadFinishedCount(int all);
    void showUpgradeView(bool show);

    qint64 uploadSent() const { return m_sent; }
    QLineEdit* targetEdit() const { return m_target; }
    QLineEdit* packageEdit() const { return m_package; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* stateLabel() const { return m_upState; }
    QLabel* allStateLabel() const { return m_upAllState; }

signals:
    // mode 1 the selected camera, 0 every connected camera.
    void signalClientUpdate(QString path, QString file, int mode);

public slots:
    void slotOnChooseBinaryFilePath();
    void slotOnUpdateClicked();
    void slotOnUpdateAllClicked();

private:
    bool refuseDutyUser(const QString& text);

    int m_userPower;
    int m_finishedCount = 0;
    qint64 m_sent = 0;
    QLineEdit* m_target;
    QLineEdit* m_package;
    QLabel* m_progressCaption;
    QProgressBar* m_bar;
    QLabel* m_upState;
    QLabel* m_upAllState;
};
