/*
 * Places many instances of one model by a drawn shape, as a new map layer for each shape. The
 * first AddPoint() of an area emits sendModelParam(), on which setParam() copies the dialog's
 * values into the model style and makes an empty m_placeGeometry; FinishDraw() fills that geometry
 * with the points and builds the layer from it. Leaving the tool or finishing the dialog parks the
 * outline group in m_leaving, and OnMessage() takes it off the map node later.
 */
#include "CAddModel.h"

#include "DrawingNodes.h"
#include "ModelAnnounce.h"
#include "SceneObjectText.h"

#include <earth/GLUtils.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/ModelLayer.h>
#include <earth/ShaderUtils.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <QFileInfo>

namespace sketchpad {

using namespace earth::Symbology;

namespace {
// The group name "addModel" differs from the "DRAW" that DrawRemove looks for, so clearing does
// not touch these outlines.
const ToolNames kNames{"566 p_AddModel", "多模型", "绘制", "addmodels.png", "多模型", "addmodel", "addModel",
                       "批量添加模型工具：选择模型后，鼠标左键开始绘制，右键结束"};
}

CAddModel::CAddModel() : DrawTool(kNames, C, true) {}

CAddModel::~CAddModel()
{
    delete m_dialog.data();
}

void CAddModel::Active()
{
    osgCmd(kNames.hubName);
    setStatbarTip(QString::fromUtf8(kNames.tip));
    m_outlineNode = nullptr;
    m_rubberNode = nullptr;
    m_placeGeometry = nullptr;
    m_points.clear();
    m_modelPath.clear();
    delete m_dialog.data();
    m_dialog = new addModelDlg(nullptr);
    m_dialog->show();
    // Active() can run many times on one tool; without UniqueConnection each activation would add
    // one more run of setParam() per signal. The sendFinish connection needs no such care, as its
    // dialog is new.
    connect(this, &CAddModel::sendModelParam, this, &CAddModel::setParam, Qt::UniqueConnection);
    connect(m_dialog.data(), &addModelDlg::sendFinish, this, &CAddModel::addModelFinish);
    PointSymbol* point = m_outlineStyle.getOrCreate<PointSymbol>();
    point->fill()->color() = Color(1, 0, 0, 0.5f);
    point->size() = 10.0f;
    m_drawGroup = new osg::Group;
    m_drawGroup->setName(kNames.groupName);
    osgPush(kNames.pushWord);
    m_state = 0;
    m_counter = largestCounter(modelBranchTexts(), QStringLiteral("多模型_"), m_counter);
    emit isrun(false);
}

// m_leaving keeps the group alive until the pushed message is handled. A second call, as when the
// tool is left after the dialog has finished, finds m_drawGroup null and adds nothing.
void CAddModel::detachOutlines()
{
    if (m_drawGroup.valid())
        m_leaving.push_back(m_drawGroup);
    m_drawGroup = nullptr;
    osgPush("removeModelsGroup");
}

void CAddModel::Deactive()
{
    delete m_dialog.data();
    m_state = 2;
    detachOutlines();
    emit isrun(false);
}

void CAddModel::addModelFinish()
{
    detachOutlines();
    // This slot runs inside the dialog's own signal, so a plain delete would destroy the sender
    // while its code still runs. The pointer is cleared by hand because a QPointer turns null only
    // at the real deletion.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    m_state = 2;
}

void CAddModel::InitInstance()
{
    if (m_state != 2)
        m_state = 0;
}

void CAddModel::OnMessage(std::string text)
{
    if (text == "removeModelsGroup") {
        earth::MapNode* map = mapNode();
        for (const osg::ref_ptr<osg::Group>& g : m_leaving)
            if (map)
                map->removeChild(g.get());
        m_leaving.clear();
        return;
    }
    DrawTool::OnMessage(text);
}

void CAddModel::setParam()
{
    if (!m_dialog)
        return;
    m_modelPath = m_dialog->pathModel.isEmpty() ? QStringLiteral("./model/tree.ive") : m_dialog->pathModel;
    const int kind = m_dialog->geomeWay;
    // For other values m_placeGeometry stays as it is, and while it is null FinishDraw() makes no
    // layer.
    if (kind >= 2 && kind <= 4) {
        if (kind == 2)
            m_placeGeometry = new LineString;
        else if (kind == 3)
            m_placeGeometry = new Ring;
        else
            m_placeGeometry = new Polygon;
        LineSymbol* line = m_outlineStyle.getOrCreate<LineSymbol>();
        line->stroke()->color() = Color(0, 1, 0, 0.5f);
        line->stroke()->width() = 2.0f;
    }
    ModelSymbol* model = m_modelStyle.getOrCreate<ModelSymbol>();
    model->url() = StringExpression(m_modelPath.toStdString());
    model->density() = m_dialog->density;
    const InstanceSymbol::Placement placements[] = {InstanceSymbol::PLACEMENT_INTERVAL, InstanceSymbol::PLACEMENT_RANDOM,
                                                    InstanceSymbol::PLACEMENT_CENTROID, InstanceSymbol::PLACEMENT_VERTEX};
    // placeWay counts from 1, so 1 gives PLACEMENT_INTERVAL and 4 gives PLACEMENT_VERTEX; other
    // values leave the placement set before.
    if (m_dialog->placeWay >= 1 && m_dialog->placeWay <= 4)
        model->placement() = placements[m_dialog->placeWay - 1];
    // A fixed seed makes random placement repeatable for the same shape and density.
    model->randomSeed() = 1u;
    model->heading() = NumericExpression(-50.0);
    model->pitch() = NumericExpression(-10.0);
    model->scale() = NumericExpression(double(m_dialog->scale));
    m_modelStyle.getOrCreate<RenderSymbol>()->lighting() = false;
    m_modelStyle.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
}

osg::ref_ptr<earth::Annotation::FeatureNode> CAddModel::outlineNodeFor()
{
    // A ring is outlined with a Polygon too; only way 2, or no dialog, gives an open line.
    const bool line = !m_dialog || m_dialog->geomeWay == 2;
    Geometry* shape = line ? static_cast<Geometry*>(new LineString) : new Polygon;
    osg::ref_ptr<earth::Annotation::FeatureNode> node = addFeatureNode(shape, m_outlineStyle, m_drawGroup.get());
    if (node.valid()) {
        node->getFeature()->geoInterp() = earth::GEOINTERP_GREAT_CIRCLE;
        node->addCullCallback(new earth::InstallViewportSizeUniform);
    }
    return node;
}

void CAddModel::AddPoint(const osg::Vec3d& p)
{
    if (m_points.empty()) {
        // The area's first point takes the dialog's values.
        emit sendModelParam();
        // setParam() sets a non-empty path whenever there is a dialog, so an empty one means there
        // was none. The test relies on the slot having run when emit returns, which holds in the
        // tool's own thread.
        if (m_modelPath.isEmpty()) {
            m_state = 0;
            return;
        }
    }
    m_points.push_back(p);
    if (!m_outlineNode.valid())
        m_outlineNode = outlineNodeFor();
    if (m_outlineNode.valid()) {
        m_outlineNode->setStyle(m_outlineStyle);
        writePoints(m_outlineNode.get(), m_points);
    }
    if (m_rubberNode.valid())
        clearPoints(m_rubberNode.get());
}

void CAddModel::MovePoint(const osg::Vec3d& p)
{
    if (m_points.size() < 2)
        return;
    if (!m_rubberNode.valid())
        m_rubberNode = outlineNodeFor();
    if (m_rubberNode.valid()) {
        m_rubberNode->setStyle(m_outlineStyle);
        writePoints(m_rubberNode.get(), {m_points.back(), p});
    }
}

void CAddModel::FinishDraw()
{
    earth::MapNode* map = mapNode();
    // Copied first, so that the tool is reset for the next area whichever return is taken below.
    const std::vector<osg::Vec3d> points = m_points;
    m_state = 0;
    m_points.clear();
    m_outlineNode = nullptr;
    m_rubberNode = nullptr;
    if (points.empty() || !m_placeGeometry.valid() || !map || !m_dialog)
        return;
    if (!QFileInfo(m_modelPath).isFile()) {
        tellOperator(QStringLiteral("模型文件不存在：%1").arg(m_modelPath));
        return;
    }
    for (const osg::Vec3d& p : points)
        m_placeGeometry->push_back(p);
    earth::Drivers::FeatureGeomModelOptions options;
    options.featureOptions().name() = "addModel";
    options.featureOptions().geometry() = m_placeGeometry;
    options.featureOptions().buildSpatialIndex() = true;
    options.styles() = new StyleSheet;
    options.styles()->addStyle(m_modelStyle);
    options.compilerOptions().instancing() = true;
    // The options hold the geometry now. Dropping it here keeps the next area's points out of this
    // layer.
    m_placeGeometry = nullptr;
    // Raised only when a layer is made, and shared by layer name, record and announcement: from 0,
    // the first is addmodels_1 and 多模型_1.
    ++m_counter;
    m_lastLayer = new earth::ModelLayer("addmodels_" + std::to_string(m_counter), options);
    map->getMap()->addLayer(m_lastLayer.get());
    const QString record = batchModelRecord(m_counter, m_modelPath, points, m_dialog->placeWay, m_dialog->scale,
                                            m_dialog->density, m_dialog->geomeWay);
    announceModel("Models", QStringLiteral("多模型_%1").arg(m_counter), record);
}

} // namespace sketchpad
