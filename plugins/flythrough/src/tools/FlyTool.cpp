/*
 * Fills in an engine tool's descriptive fields and gives the tools null-checked access to the
 * globe. The view and the map node come straight from the global viewer; the map reference is
 * reached through the map node and the ellipsoid through that reference, so a gap early in the
 * chain yields null at its end. Console lines go out at once, while message boxes wait for the
 * event loop.
 */
#include "FlyTool.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QCoreApplication>
#include <QIcon>
#include <QMetaObject>
#include <QTimer>

namespace flythrough {

FlyTool::FlyTool(const char* key, const char* displayName, const char* tip, const char* group, const char* iconFile)
    : e3d::Gizmo(key)
{
    name = displayName;
    toolTip = tip;
    commandType = group;
    icon = QIcon(QStringLiteral(":/Flythrough/images/") + QString::fromUtf8(iconFile));
}

osgViewer::View* FlyTool::mainView()
{
    return g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
}

earth::MapNode* FlyTool::mapNode()
{
    return g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
}

const earth::SpatialReference* FlyTool::mapSrs()
{
    earth::MapNode* node = mapNode();
    return node && node->getMap() ? node->getMapSRS() : nullptr;
}

const osg::EllipsoidModel* FlyTool::ellipsoid()
{
    const earth::SpatialReference* srs = mapSrs();
    return srs ? srs->getEllipsoid() : nullptr;
}

void FlyTool::say(const QString& line)
{
    e3d::Console::Instance()->Message(line.toStdString());
}

void FlyTool::tell(const QString& text)
{
    say(QStringLiteral("飞行浏览：") + text);
    // The lambda copies the text because it runs after tell() has returned.
    QTimer::singleShot(0, qApp, [text] {
        QWidget* parent = e3d::IEngineContext::Instance() ? e3d::IEngineContext::Instance()->GetMainWindow() : nullptr;
        myMessageBox::showMyMessageBox(parent, QStringLiteral("提示"), text, MsgWarning, MsgButtonOk, false);
    });
}

} // namespace flythrough
