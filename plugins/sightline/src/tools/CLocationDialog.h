// The dialog of 视点定位: longitude and latitude (degrees) and the eye
// distance (km); accepted() only after "确定".
#pragma once

#include <framekit/BaseDialog.h>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace sightline {

class CLocationDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit CLocationDialog(QWidget* parent = nullptr);

    double longitude() const { return m_lon; }
    double latitude() const { return m_lat; }
    double eyeDistance() const { return m_eye; }
    bool accepted() const { return m_accepted; }

    QDoubleSpinBox* spb_Lon;
    QDoubleSpinBox* spb_Lat;
    QDoubleSpinBox* spb_Sight;
    QPushButton* bt_ok;

public slots:
    void sendParam();

private:
    double m_lon = 115.25;
    double m_lat = 39.26;
    double m_eye = 200.0;
    bool m_accepted = false;
};

} // namespace sightline
