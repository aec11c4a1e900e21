// The clearance model form: pick an airport and a runway from the shared
// database, check the ends, coordinate system, surface parameters and
// centre-line key points, and build the runway's limitation surfaces.
#pragma once

#include "ClearanceSurfaces.h"

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

#include <osg/ref_ptr>

// Only pointers to these widgets appear in the class, so forward declarations are enough;
// QSqlDatabase is held by value below and needs its full header.
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QTableView;

namespace osg {
class MatrixTransform;
}

class jkmx_gl : public BaseDialog
{
    Q_OBJECT
public:
    explicit jkmx_gl(QWidget* parent = nullptr);
    ~jkmx_gl() override;

    // The 22 surface parameters as the spin boxes show them.
    gizmo::SurfaceParameters readSurfaceParameters() const;

signals:
    // The signal carries a raw pointer and so holds no reference: a receiver that keeps the model
    // must take its own osg::ref_ptr.
    void sendMX(osg::MatrixTransform* model);

public slots:
    void SetAirportParameter(int index);
    void SetAirstripParameter(int index);
    void SetParaMeter(int index);
    void CoordinateSystem(int index);
    void slotaddkeypoints();
    void slotrevisekeypoints();
    void slotdelkeypoints();
    void BuildModel();

private:
    void buildWidgets();
    void InitKeyPointTable();
    void LoadAirportNames();
    void filterKeyPoints(const QString& airport, const QString& number);
    void say(const QString& title, const QString& text, int type);

    QComboBox* cb_airportName = nullptr;
    // form_test.cpp finds this box by the object name "comb_level" and expects five entries, with
    // "二级" at index 2 and the zeroing entry at index 0.
    QComboBox* comb_level = nullptr;
    QComboBox* comb_number = nullptr;
    QComboBox* comb_coorSystem = nullptr;
    QLineEdit* lineEdit_pdlength = nullptr;
    QLineEdit* lineEdit_sjdwidth = nullptr;
    QLineEdit* lineEdit_pdwidth = nullptr;
    QLineEdit* lineEdit_trueNorth = nullptr;
    QLabel* label_proj = nullptr;
    QLabel* label_lon = nullptr;
    QLabel* label_lat = nullptr;
    QLabel* label_height = nullptr;
    QLineEdit* centerLon1 = nullptr;
    QLineEdit* centerLat1 = nullptr;
    QLineEdit* centerHeight1 = nullptr;
    QLineEdit* centerLon2 = nullptr;
    QLineEdit* centerLat2 = nullptr;
    QLineEdit* centerHeight2 = nullptr;
    // Slot count follows the parameter structure, and the empty braces start each slot as null.
    QDoubleSpinBox* m_spins[gizmo::SurfaceParameters::kCount] = {};
    QTableView* tv_keypoints = nullptr;
    QPushButton* bt_addkeypoints = nullptr;
    QPushButton* bt_delkeypoints = nullptr;
    QPushButton* bt_ok = nullptr;
    QPushButton* buildButton = nullptr;

    // QSqlDatabase is a handle: copies of it refer to the same connection, so closing one closes
    // it for the others too.
    QSqlDatabase m_db;
    QSqlTableModel* m_keyPoints = nullptr;
    QString m_projName, m_projPath;
    bool m_geographic = true;
};
