// The batch model tool: while its dialog is open the operator draws a line,
// ring or polygon (left clicks, a rubber band to the pointer, a right click
// ends it), and the shape becomes a model layer of the map, "addmodels_<n>",
// filled with instances of the dialog's model by its placement, density and
// scale, standing on the terrain; each layer is announced to the host
// ("多模型_<n>", kind "Models"). The outlines stay in an "addModel" group
// under the map node until the dialog ends or the tool is left.
#pragma once

#include "AddModelDlg.h"
#include "DrawTool.h"

#include <earth/FeatureNode.h>
#include <earth/Geometry.h>
#include <earth/Style.h>

#include <QPointer>

#include <vector>

namespace earth {
class ModelLayer;
}

namespace sketchpad {

class CAddModel : public DrawTool
{
    Q_OBJECT
public:
    CAddModel();
    ~CAddModel() override;

    void Active() override;
    void Deactive() override;
    void addPoint(const osg::Vec3d& mapPoint) override { AddPoint(mapPoint); }
    void movePoint(const osg::Vec3d& mapPoint) override { MovePoint(mapPoint); }
    void finish() override { FinishDraw(); }
    void OnMessage(std::string text) override;
    void InitInstance() override;

    virtual void AddPoint(const osg::Vec3d& mapPoint);
    virtual void MovePoint(const osg::Vec3d& mapPoint);
    // Places the models over the points drawn (the right click's point is
    // already the last of them); a layer only when the model file exists.
    virtual void FinishDraw();

    addModelDlg* dialog() const { return m_dialog; }
    int counter() const { return m_counter; }
    // The layer placed last (null before any).
    earth::ModelLayer* lastLayer() const { return m_lastLayer.get(); }
    const std::vector<osg::Vec3d>& points() const { return m_points; }

signals:
    void sendModelParam();

public slots:
    void setParam();
    void addModelFinish();

private:
    osg::ref_ptr<earth::Annotation::FeatureNode> outlineNodeFor();
    void detachOutlines();

    earth::Symbology::Style m_modelStyle;
    earth::Symbology::Style m_outlineStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_outlineNode, m_rubberNode;
    std::vector<osg::Vec3d> m_points;
    QPointer<addModelDlg> m_dialog;
    QString m_modelPath;
    int m_counter = 0;
    osg::ref_ptr<earth::Symbology::Geometry> m_placeGeometry;
    // Outline groups to take off the map node when "removeModelsGroup" comes.
    std::vector<osg::ref_ptr<osg::Group>> m_leaving;
    osg::ref_ptr<earth::ModelLayer> m_lastLayer;
};

} // namespace sketchpad
