// 剖面线 ("879 p_CTerrainProfile", hub name 剖面线分析): a line drawn on the
// globe (left click: start; the line follows the pointer; right click: end)
// and the terrain's elevation along it in a chart window. Closing the
// window ends the operation.
#pragma once

#include <engine/Gizmo.h>
#include <framekit/BaseWindow.h>
#include <scenehub/CommandHandler.h>

#include <earth/Style.h>

#include <QPointer>
#include <QVector>

#include <osg/Group>

#include <vector>

class QCustomPlot;
class QGridLayout;

namespace earth {
namespace Features {
class Feature;
}
namespace Annotation {
class FeatureNode;
}
}

namespace sightline {

class terrainProfilePlot : public BaseWindow
{
    Q_OBJECT
public:
    explicit terrainProfilePlot(QWidget* parent = nullptr);
    QCustomPlot* plot() const { return m_plot; }

signals:
    void sendClose();

public slots:
    void getProfile(QVector<double>* distances, QVector<double>* elevations);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCustomPlot* m_plot;
    QGridLayout* m_layout;
    bool m_flag = true;
};

class CTerrainProfile : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CTerrainProfile();
    ~CTerrainProfile() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    virtual void addPoint(const osg::Vec3d& point);
    virtual void movePoint(const osg::Vec3d& point);
    virtual void finishProfile();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;

signals:
    void sendProfile(QVector<double>* distances, QVector<double>* elevations);

public slots:
    void slotFinish();

private:
    bool pickGeo(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);
    void removeLine();

    bool m_active = false;
    int m_state = 0;
    int m_pressX = 0, m_pressY = 0;
    std::vector<osg::Vec3d> m_points;
    earth::Symbology::Style m_lineStyle;
    osg::ref_ptr<osg::Group> m_group;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_lineNode;
    QPointer<terrainProfilePlot> m_chart;
    QVector<double> m_distances, m_elevations;
};

} // namespace sightline
