// The camera settings panel: a tool box with the configuration, detail and
// maintenance pages. It keeps the hub told which page shows (the hub routes
// the cameras' replies by it), asks the selected camera again on every page
// change, and hands firmware upgrade requests to the hub.
#pragma once

#include <QWidget>

class QToolBox;
class QVBoxLayout;
class cameraConfigureWidget;
class CameraMaintainWidget;

class CameraSetWidget : public QWidget
{
    Q_OBJECT
public:
    CameraSetWidget(int userPower, QWidget* parent);
    ~CameraSetWidget() override;
    CameraMaintainWidget* maintainWidget() const { return m_maintain; }
    cameraConfigureWidget* configureWidget() const { return m_configure; }
    QWidget* detailWidget() const { return m_detail; }
    QToolBox* toolBox() const { return m_toolBox; }

public slots:
    void OnCurrentChanged(int index);
    void slotOnClientUpdate(QString path, QString file, int mode);

private:
    int m_userPower;
    QVBoxLayout* m_layout;
    QToolBox* m_toolBox;
    cameraConfigureWidget* m_configure;
    QWidget* m_detail;
    CameraMaintainWidget* m_maintain;
};
