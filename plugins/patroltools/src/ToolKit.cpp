/*
 * Gives the tools one null-tolerant way to reach the inspection context and the globe, and small
 * helpers built on that. The lookups fetch the context or viewer anew on each call and store
 * nothing, so a part created later is found by the next call. projectReady(), toMap(), warn() and
 * showBeside() go through these lookups. OwnTexts is the one piece with state, guarded by its own
 * mutex.
 */
#include "ToolKit.h"

#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/StationWindow.h>

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/GeoData.h>
#include <earth/SpatialReference.h>
#include <earth/Style.h>

#include <osgDB/ReadFile>

#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <iostream>

namespace patroltools {

namespace {

// Gives null if the context or manager is missing. The typed getters pass that through
// dynamic_cast, which also turns a dataset of another class into null, so one null test covers all
// these cases.
IDataset* dataset(int type)
{
    IPTRLContext* context = IPTRLContext::Instance();
    IDataManager* manager = context ? context->GetDatasetManager() : nullptr;
    return manager ? manager->GetDataset(type) : nullptr;
}

} // namespace

StationWindow* stationWindow()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? dynamic_cast<StationWindow*>(context->GetStationWindow()) : nullptr;
}

AVWindow* anomalyWindow()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? dynamic_cast<AVWindow*>(context->GetAVWindow()) : nullptr;
}

PipelineDataSet* pipelineData()
{
    return dynamic_cast<PipelineDataSet*>(dataset(PipelineDataSetType));
}

ParaSet* parameters()
{
    return dynamic_cast<ParaSet*>(dataset(ParaSetType));
}

OsgDataSet* sceneData()
{
    return dynamic_cast<OsgDataSet*>(dataset(OsgDataSetType));
}

QWidget* mainWidget()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? context->GetMainWidget() : nullptr;
}

earth::MapNode* mapNode()
{
    return g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
}

void warn(const QString& text, BoxType type)
{
    std::cout << text.toStdString() << std::endl;
    ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(),
                         type == BoxWarning ? ptrl::Warning : ptrl::Critical, ptrl::OkButton);
}

bool projectReady()
{
    PipelineDataSet* data = pipelineData();
    // The connection is tested first, so no query is sent without a database.
    if (!data || !data->GetConncetDBState(0))
        return false;
    Ko_BasicNode pipeline;
    return data->QueryNode("", 1, pipeline);
}

bool toMap(const osg::Vec3d& world, osg::Vec3d& map)
{
    earth::MapNode* node = mapNode();
    // The no-hit value is rejected before conversion; whenever false is returned, the output point
    // is left unchanged.
    if (!node || Scenehub::isMiss(world))
        return false;
    earth::GeoPoint point;
    if (!point.fromWorld(node->getMapSRS(), world))
        return false;
    map = osg::Vec3d(point.x(), point.y(), point.z());
    return true;
}

osg::ref_ptr<earth::Annotation::PlaceNode> makePlacemark(const osg::Vec3d& map, const std::string& text)
{
    earth::MapNode* node = mapNode();
    earth::Symbology::Style style;
    earth::Symbology::TextSymbol* symbol = style.getOrCreate<earth::Symbology::TextSymbol>();
    symbol->size() = 15.0f;
    symbol->font() = "simhei.ttf";
    symbol->encoding() = earth::Symbology::TextSymbol::ENCODING_UTF8;
    osg::ref_ptr<osg::Image> icon = osgDB::readImageFile("icon/Placemark_32.png");
    const earth::SpatialReference* srs = node ? node->getMapSRS() : nullptr;
    osg::ref_ptr<earth::Annotation::PlaceNode> place = new earth::Annotation::PlaceNode(
        node, earth::GeoPoint(srs, map.x(), map.y(), map.z(), earth::ALTMODE_ABSOLUTE), icon.get(), text, style);
    // The node is only built here: the caller adds it to the scene, and the returned reference
    // keeps it alive until then.
    return place;
}

void clearSoon(QObject* owner, bool& flag)
{
    // The lambda holds the flag by reference, so the flag must live as long as owner; Qt drops the
    // call if owner is destroyed first.
    QTimer::singleShot(0, owner, [&flag] { flag = false; });
}

void showBeside(QWidget* window)
{
    if (QWidget* main = mainWidget() ? mainWidget()->window() : nullptr) {
        // The size must be settled before width() is used for the position. With a main frame from
        // 0 to 1919, 1080 high, a window 300 wide goes to x = 1919 - 300 - 24 = 1595, y = 270. The
        // max() keeps a wider window from starting left of the frame.
        window->adjustSize();
        const QRect frame = main->frameGeometry();
        window->move(std::max(frame.left(), frame.right() - window->width() - 24), frame.top() + frame.height() / 4);
    }
    window->show();
}

void setChecked(QToolButton* button, bool on)
{
    if (button)
        button->setChecked(on);
}

bool isChecked(QToolButton* button)
{
    return button && button->isChecked();
}

void OwnTexts::push(const std::string& text)
{
    {
        // Recorded before the push, so a handler on another thread cannot see the text before
        // take() can find it. The lock ends before osgPush(), so a handler run inside that call
        // could still lock it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.insert(text);
    }
    osgPush(text.c_str());
}

bool OwnTexts::take(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(text);
    if (it == m_pending.end())
        return false;
    // Erasing by iterator removes one copy; erasing by value would drop all equal texts. After two
    // pushes of "addpick", take() succeeds twice and then fails.
    m_pending.erase(it);
    return true;
}

} // namespace patroltools
