/*
 * Joins the scene hub to a viewer and lends g_playerManager the reference system for heights until
 * stop clears it again.
 */
#include "hosthub.h"

#include "hostconfig.h"

#include <engine/Console.h>

#include <scenehub/Scenehub.h>

#include <earth/SpatialReference.h>

#include <QSettings>

namespace hosthub {

void start(CXViewer* viewer, const HostConfig& config)
{
    if (!Scenehub::attach(viewer))
        return;
    // HostConfig has no field for the pipe system, so the settings file is opened again here.
    QSettings ini(config.settingsFile, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const QString pipeSrs = ini.value("pipe/srs", config.mapSrs).toString();
    osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create(pipeSrs.toStdString());
    if (!srs.valid())
        e3d::Console::Instance()->Warning("管线坐标系无效：" + pipeSrs.toStdString() + "，高程按地图坐标系查询");
    g_playerManager.setHeightSRS(srs.get());
}

void serve()
{
    Scenehub::serve();
}

void stop()
{
    Scenehub::detach();
    g_playerManager.setHeightSRS(nullptr);
}

} // namespace hosthub
