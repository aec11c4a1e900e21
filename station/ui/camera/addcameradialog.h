// The add and edit camera dialog: a camera's registration record. With full
// rights OK checks the position lies in the served region and hands the
// record to the main window, which stores it through the hub; a duty
// officer can only look and close.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QVariantMap>

class QGridLayout;
class QLineEdit;
class QSpinBox;
class QToolButton;

class addCameraDialog : public QDialog
{
    Q_OBJECT
public:
    addCameraDialog(int userPower, QWidget* parent);
    void setCameraInfo(const QVariantMap& form);
    void updateLonLat(const QVariantMap& event);
    bool isEdit() const { return m_isEdit; }
    // The record OK hands on (ClientInfoMap).
    QVariantMap clientInfo() const;
    // The served region, bounds included.
    static bool insideChina(double lon, double lat);

    QLineEdit *lineEdit_2, *lineEdit_3, *lineEdit_4, *lineEdit_5, *lineEdit_6, *lineEdit_7, *lineEdit_8;
    QSpinBox *spinBox, *spinBox_3, *spinBox_4;
    QToolButton *toolButton, *toolButton_2;

public slots:
    void slotOnAddClient();
    void slotOnAddCancel();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QGridLayout* gridLayout;
    int m_type = -1;
    int m_socketID = -1;
    bool m_isEdit = false;
    bool m_dragging = false;
    QPoint m_pressPos;
};
