// 水淹计算 ("657 WATERCOVERHANDLER"): a polygon drawn on the globe (left
// clicks, a right click computes its terrain surface) and water rising in
// it step by step from the lowest to the highest elevation, with the
// flooded and total plan areas and the water body drawn. A polygon over
// missing elevation data is refused with a message.
#pragma once

#include "PolygonSketch.h"
#include "core/TerrainSurface.h"

#include <engine/Gizmo.h>
#include <framekit/BaseWindow.h>
#include <scenehub/CommandHandler.h>

#include <earth/Style.h>

#include <QPointer>

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace sightline {

class waterCoverDlg : public BaseWindow
{
    Q_OBJECT
public:
    explicit waterCoverDlg(QWidget* parent = nullptr);

    double m_minLevel = 0, m_maxLevel = 0;
    double m_frameRate = 20, m_step = 0.2;
    double m_level = 0;
    QTimer* m_timer;

    QLineEdit *lineMinEle, *lineEditMaxEle, *lineEditCoverArea, *lineEditTotalArea;
    QDoubleSpinBox *dsb_interval, *dsb_singleHeight, *dsb_height;
    QPushButton* bt_Start;

signals:
    void heightChanged(double m_height);
    void closeDialog();

private slots:
    void startAnalysis();
    void emitChangeHeight();

protected:
    void closeEvent(QCloseEvent* event) override;
};

class WaterCoverHandler : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    WaterCoverHandler();
    ~WaterCoverHandler() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override;

    // For tests: the surface, the window, the last flooded area, and the
    // surface computation over vertices given as (lon, lat, alt).
    const TerrainSurface& surface() const { return m_surface; }
    waterCoverDlg* dialog() const { return m_pDialog; }
    double floodedArea() const { return m_floodedArea; }
    double totalArea() const { return m_totalArea; }
    bool computeFromGeo(const std::vector<osg::Vec3d>& vertices);

public slots:
    void slotclose();
    void slotOnEleChange(double val);

private:
    void compute();
    void clearDrawings();
    void clearData();
    void showWater();

    QPointer<waterCoverDlg> m_pDialog;
    int m_nState = 0;
    PolygonSketch m_sketch;
    earth::Symbology::Style m_waterStyle, m_wallStyle;
    osg::ref_ptr<osg::Group> m_waterGroup;
    osg::Vec3d m_cursorPoint;
    osg::Vec3d m_firstPoint{-9999999, 0, 0};
    int m_pressX = 0, m_pressY = 0;
    std::vector<osg::Vec3d> m_points;
    std::vector<osg::Vec3d> m_geoPoints;
    TerrainSurface m_surface;
    double m_lastLevel = -9999999;
    int m_samplesPerEdge = 100;
    double m_floodedArea = 0, m_totalArea = 0;
    double m_waterLevel = 0;
    bool m_bDialogShown = false;
    bool m_bClosing = false;
};

} // namespace sightline
