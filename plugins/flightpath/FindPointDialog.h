// The small frameless window of "定位点": a longitude and a latitude,
// "取消", "导入" (mark and go on) and "导入完成" (mark and hide). A position
// is read only when both fields are numbers within ±180 and ±90; otherwise
// a message names the field and nothing is emitted.
#pragma once

#include "PositionText.h"

#include <framekit/BaseWindow.h>

class QLineEdit;

class find_airpoint_dlg : public BaseWindow
{
    Q_OBJECT
public:
    explicit find_airpoint_dlg(QWidget* parent = nullptr);

    double m_latitude = 0;
    double m_longitude = 0;
    QLineEdit* lineEdit_longitude;
    QLineEdit* lineEdit_latitude;

signals:
    void SignalFind_pointClose();
    void SignalFind_pointOk();
    void SignalFind_pointIn();

public slots:
    void SlotFind_PointClose();
    void SlotFind_PointOk();
    void SlotFind_PointIn();

private:
    bool read();
};
