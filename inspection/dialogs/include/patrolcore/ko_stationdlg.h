// The node form ("信息"): name, longitude, latitude, height, attribute (the
// high-consequence areas' editable list) and line path with 浏览. One form
// for every node kind (table codes): B_SetEnable hides what a kind does not
// use. Modal; the caller reads m_result and, when 1, m_name, m_coor,
// m_linepath and m_attri. Nothing is validated or stored here.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>

#include <osg/Vec3d>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Ko_BasicNode;

class PATROLDLG_EXPORT ko_stationdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_stationdlg(QWidget* parent = nullptr);
    ~ko_stationdlg() override;

    void initTitleBar();
    // Fills the form from a node; the attribute only for a special polygon
    // (type 4), else "". A node of type 4 must be a Special_Polygon.
    void initDlg(Ko_BasicNode* node);
    // Hides the fields the kind does not use (never shows one again):
    // 1 pipeline: no coordinate, no attribute; 4 special polygon: no line
    // path; 5 station: no attribute; 28 and -1: name only; others: no
    // attribute, no line path.
    void B_SetEnable(int kind);

    QString m_name;
    osg::Vec3d m_coor;
    double m_L = 0, m_N = 0, m_H = 0;
    QString m_attri;
    QString m_linepath;
    int m_result = 0;

    QLabel* label;
    QLineEdit* lineEdit_stationname;
    QLabel* label_2;
    QDoubleSpinBox* doubleSpinBox_L;
    QLabel* label_3;
    QDoubleSpinBox* doubleSpinBox_N;
    QLabel* label_4;
    QDoubleSpinBox* doubleSpinBox_H;
    QLabel* label_5;
    QComboBox* comboBox_polygon_attri;
    QLabel* label_6;
    QLineEdit* lineEdit_linekmz;
    QPushButton* pushButton_linekmz;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

public slots:
    void OnOK(bool = false);
    void OnCancle(bool = false);
    void OnSetKmz(bool = false);
    void OnChangeProjname(const QString& text);
    void OnChangeL(double v);
    void OnChangeN(double v);
    void OnChangeH(double v);
    void OnChangePolyAttri(const QString& text);
    void OnChangeLinePath(const QString& text);
};
