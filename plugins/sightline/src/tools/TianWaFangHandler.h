// 填挖方计算 ("699 TIANWAFANG"): a polygon drawn on the globe (left clicks,
// a right click computes) and the fill, cut and net volumes of the terrain
// inside it against a reference elevation, which starts at the mean
// altitude of the vertices and can be changed in the tool's window. A
// polygon over missing elevation data is refused with a message.
#pragma once

#include "PolygonSketch.h"
#include "core/TerrainSurface.h"

#include <engine/Gizmo.h>
#include <framekit/BaseWindow.h>
#include <scenehub/CommandHandler.h>

#include <QPointer>

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace sightline {

class TianWaFangDialog : public BaseWindow
{
    Q_OBJECT
public:
    explicit TianWaFangDialog(QWidget* parent = nullptr);

    QDoubleSpinBox* SpinBoxEle;
    QLineEdit *lineEdit_TFL, *lineEdit_WFL, *lineEdit_JTWFL;
    QPushButton* okBtn;

signals:
    void S_ELEChanged(double val);
    void formClose();

public slots:
    void EleHaveChanged(double val);

protected:
    void closeEvent(QCloseEvent* event) override;
};

class TianWaFangHandler : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    TianWaFangHandler();
    ~TianWaFangHandler() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    // For tests: the surface of the last computation and the window.
    const TerrainSurface& surface() const { return m_surface; }
    TianWaFangDialog* dialog() const { return m_pDialog; }
    // The computation of a right click in state 2 over vertices given as
    // (lon, lat, alt): false (and a message) when refused.
    bool computeFromGeo(const std::vector<osg::Vec3d>& vertices);

public slots:
    void slotOnEleChange(double x);
    void slotclose();

private:
    void compute();
    void clearResults();

    QPointer<TianWaFangDialog> m_pDialog;
    bool m_bDialogShown = false;
    bool m_bClosing = false;
    int m_nState = 0;
    PolygonSketch m_sketch;
    osg::Vec3d m_cursorPoint;
    osg::Vec3d m_firstPoint{-9999999, 0, 0};
    int m_pressX = 0, m_pressY = 0;
    std::vector<osg::Vec3d> m_points;
    TerrainSurface m_surface;
    double m_refElevation = -9999999;
    int m_samplesPerEdge = 10;
};

} // namespace sightline
