/*
 * Places single models where the operator clicks and rebuilds the last one when the dialog's
 * values change. AddPoint() gets a node from buildModel(), hangs it under the viewer's group of
 * simple models and announces it. A sendAdjust() from the dialog goes through adjustModel() as a
 * pushed message to OnMessage(), which builds the model again at lastPoint and swaps it in. Both
 * paths need the dialog, since buildModel() reads path, orientation and scale straight from it.
 */
#include "CAddSimpleModel.h"

#include "ModelAnnounce.h"
#include "SceneObjectText.h"

#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <earth/ModelNode.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/MatrixTransform>
#include <osgDB/ReadFile>

namespace sketchpad {

namespace {
const ToolNames kNames{"565 p_CAddSimpleModel", "模型", "绘制", "addSimpleModel.png", "模型", "addsimplemodel", "",
                       "添加模型工具：选择模型后，鼠标左键选择放置"};
}

CAddSimpleModel::CAddSimpleModel() : DrawTool(kNames, A, true) {}

CAddSimpleModel::~CAddSimpleModel()
{
    delete dlg.data();
}

void CAddSimpleModel::Active()
{
    osgCmd(kNames.hubName);
    setStatbarTip(QString::fromUtf8(kNames.tip));
    osgPush(kNames.pushWord);
    delete dlg.data();
    dlg = new addSimpleModelDlg(nullptr);
    connect(dlg.data(), &addSimpleModelDlg::sendFinish, this, &CAddSimpleModel::addSimpleModelFinish);
    connect(dlg.data(), &addSimpleModelDlg::sendAdjust, this, &CAddSimpleModel::adjustModel);
    dlg->show();
    // The batch tool's labels, such as 多模型_3, also contain 模型_, so that tool's word is passed
    // along as the last argument.
    modelCount = largestCounter(modelBranchTexts(), QStringLiteral("模型_"), modelCount, QStringLiteral("多模型"));
    picking = true;
    m_state = 1;
    emit isrun(false);
}

void CAddSimpleModel::Deactive()
{
    delete dlg.data();
    picking = false;
    m_state = 2;
    emit isrun(false);
}

void CAddSimpleModel::finish()
{
    // A right click places nothing and leaves the tool placing.
    m_state = picking ? 1 : 2;
}

void CAddSimpleModel::addSimpleModelFinish()
{
    // Called from the dialog's own signal, so the dialog must outlive this slot; deleteLater()
    // waits for the event loop.
    if (dlg)
        dlg->deleteLater();
    dlg = nullptr;
    picking = false;
    m_state = 2;
}

void CAddSimpleModel::adjustModel()
{
    osgPush("adjustModel");
}

// Needs a live dlg, which both callers check first. Returns null, after telling the operator, when
// the file does not read or there is no map node.
osg::ref_ptr<osg::Node> CAddSimpleModel::buildModel(const osg::Vec3d& p, int number)
{
    earth::MapNode* map = mapNode();
    const QString path = dlg->pathModel;
    osg::ref_ptr<osg::Node> file = osgDB::readRefNodeFile(path.toStdString());
    if (!file.valid() || !map) {
        tellOperator(QStringLiteral("模型文件无法读取：%1").arg(path));
        return nullptr;
    }
    osg::ComputeBoundsVisitor bounds;
    file->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    // Moves the model so that the middle of its base becomes the origin, the point that is set on
    // the map. A box of x 2..6, y -1..3, z 5..15 is shifted by (-4, -1, -5) and becomes x -2..2, y
    // -2..2, z 0..10.
    osg::ref_ptr<osg::MatrixTransform> anchored = new osg::MatrixTransform(
        osg::Matrixd::translate(-box.center().x(), -box.center().y(), -box.zMin()));
    anchored->addChild(file.get());

    earth::Symbology::Style style("");
    auto* symbol = style.getOrCreate<earth::Symbology::ModelSymbol>();
    symbol->setModel(anchored.get());
    symbol->heading() = earth::Symbology::NumericExpression(double(dlg->xOrient));
    symbol->pitch() = earth::Symbology::NumericExpression(double(dlg->yOrient));
    symbol->roll() = earth::Symbology::NumericExpression(double(dlg->zOrient));
    symbol->scaleX() = earth::Symbology::NumericExpression(double(dlg->xScale));
    symbol->scaleY() = earth::Symbology::NumericExpression(double(dlg->yScale));
    symbol->scaleZ() = earth::Symbology::NumericExpression(double(dlg->zScale));
    osg::ref_ptr<earth::Annotation::ModelNode> node = new earth::Annotation::ModelNode(map, style);
    node->setPosition(earth::GeoPoint(map->getMapSRS(), p.x(), p.y(), p.z(), earth::ALTMODE_ABSOLUTE));
    node->setMapNode(map);
    // OnMessage() recognises a replaceable model by the "simplemodel" in this name.
    node->setName("simplemodel_" + std::to_string(number));
    return node;
}

bool CAddSimpleModel::AddPoint(const osg::Vec3d& p)
{
    lastPoint = p;
    osg::Group* models = g_pCXviewer ? g_pCXviewer->getSimpleModel() : nullptr;
    if (!dlg || dlg->pathModel.isEmpty() || !models)
        return false;
    // The next number is only tried here: with the count at 4, a file that fails leaves it at 4
    // and the next success still becomes 5.
    osg::ref_ptr<osg::Node> node = buildModel(p, modelCount + 1);
    if (!node.valid())
        return false;
    ++modelCount;
    models->addChild(node.get());
    if (modelCount != registeredCount) {
        const QString descriptor =
            simpleModelDescriptor(modelCount, dlg->pathModel, p, osg::Vec3d(dlg->xOrient, dlg->yOrient, dlg->zOrient),
                                  osg::Vec3d(dlg->xScale, dlg->yScale, dlg->zScale));
        registeredCount = modelCount;
        announceModel("simpleModel", QStringLiteral("模型_%1").arg(modelCount), descriptor);
    }
    return true;
}

void CAddSimpleModel::OnMessage(std::string text)
{
    osg::Group* models = g_pCXviewer ? g_pCXviewer->getSimpleModel() : nullptr;
    if (text != "adjustModel" || !models || !dlg || dlg->pathModel.isEmpty() || models->getNumChildren() == 0)
        return;
    osg::Node* last = models->getChild(models->getNumChildren() - 1);
    if (last->getName().find("simplemodel") == std::string::npos)
        return;
    // The new model is built before the old one goes: a file that no longer
    // reads leaves the last model as it was.
    osg::ref_ptr<osg::Node> node = buildModel(lastPoint, modelCount);
    if (!node.valid())
        return;
    // The new node takes the old one's place at the end and carries the current number, so the
    // next adjustment finds it again.
    models->replaceChild(last, node.get());
}

} // namespace sketchpad
