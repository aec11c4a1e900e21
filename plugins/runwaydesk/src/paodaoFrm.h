// The runway entry dialog "跑道信息管理": an airport of the user's units, the
// runway's numbers and end points, its coordinate system (geographic, or a
// transverse Mercator projection file from "prjPath/" or of the user's own)
// and its centre-line key points, typed or picked on the globe, which wait
// in their table model until "完成添加" commits them in one transaction.
#pragma once

#include <framekit/BaseDialog.h>

#include <osg/Vec3d>

#include <QSqlDatabase>
#include <QVector>

class CGetKeyPoint;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QTableView;

class Ui_paodaoFrm
{
public:
    void setupUi(QDialog* form);

    QComboBox* cb_airportname = nullptr;
    QLineEdit* le_airstripNumber = nullptr;
    QLineEdit* le_airstripLength = nullptr;
    QLineEdit* le_airstripWidth = nullptr;
    QLineEdit* le_airstripAzimuth_1 = nullptr;
    QLabel* label_lon = nullptr;
    QLabel* label_lat = nullptr;
    QLineEdit* longtitude_1 = nullptr;
    QLineEdit* longtitude_2 = nullptr;
    QLineEdit* latitude_1 = nullptr;
    QLineEdit* latitude_2 = nullptr;
    QLineEdit* height_1 = nullptr;
    QLineEdit* height_2 = nullptr;
    QComboBox* cb_zuobiaoxitong = nullptr;
    QComboBox* cb_tuoqiu = nullptr;
    QComboBox* cb_touying = nullptr;
    QComboBox* cb_qudai = nullptr;
    QLineEdit* le_eastOFF = nullptr;
    QLineEdit* le_northOFF = nullptr;
    QLineEdit* le_centerLon = nullptr;
    QLineEdit* le_scaleFactor = nullptr;
    QLineEdit* le_originLat = nullptr;
    QPushButton* bt_ReadFromFile = nullptr;
    QPushButton* bt_SaveAsFile = nullptr;
    QTableView* tv_keypoints = nullptr;
    QPushButton* bt_add = nullptr;
    QPushButton* bt_del = nullptr;
    QPushButton* bt_importPoint = nullptr;
    QPushButton* bt_getPoint = nullptr;
    QPushButton* bt_ok = nullptr;
    QPushButton* bt_complete = nullptr;
};

class paodaoFrm : public BaseDialog, public Ui_paodaoFrm
{
    Q_OBJECT
public:
    explicit paodaoFrm(QWidget* parent = nullptr);
    ~paodaoFrm() override;

    QSqlTableModel* keyPointModel() const { return m_model; }
    QString projectionFileName() const { return m_projFileName; }
    QString projectionFilePath() const { return m_projFilePath; }
    bool geographic() const { return m_geographic; }

public slots:
    void slotAddPoint(QString strPoint);
    void addKeyPointsByCoors(osg::Vec3d points);
    void addKeyPoints();
    void delKeyPoints();
    void commitKeyPoints();
    void addPaodaoInfo();
    void connectKeypoints(int);
    void slotNumberEditing(QString text);
    void slotGetPoint();
    void zuobiaoxitong(int index);
    void addTuoqiu(int);
    void addTouying(int);
    void selectPrj(int);
    void slotReadFromFile();
    void slotSaveAsFile();
    void slotImportPoint();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initKeyPointTable();
    void addKeyPointRows(const QVector<osg::Vec3d>& points);
    void loadAirportNames();
    void readFilter();
    bool readPrjFile(const QString& path);
    void warn(const QString& title, const QString& text, QWidget* parent);
    void stopPicking();

    QSqlDatabase m_db;
    QSqlTableModel* m_model = nullptr;
    CGetKeyPoint* m_picker = nullptr;
    QString m_filterAirport, m_filterNumber, m_filter;
    QString m_ellipsoid, m_projection, m_projFileName, m_projFilePath;
    QString m_projWkt;  // the projection text read or written last; empty when none
    bool m_geographic = true;
    bool m_picking = false;
};
