#include <engine/PointCloudTables.h>

#include <earth/SpatialReference.h>

#include <QObject>
#include <QVariant>

namespace e3d {

namespace {
// The dynamic property of the main window that holds the tables' address.
const char* const tablesProperty = "e3d.pointCloudTables";
} // namespace

PointCloudTables* PointCloudTables::Of(const QObject* mainWindow)
{
    if (!mainWindow)
        return nullptr;
    const QVariant v = mainWindow->property(tablesProperty);
    return v.isValid() ? static_cast<PointCloudTables*>(v.value<void*>()) : nullptr;
}

void PointCloudTables::Attach(QObject* mainWindow, PointCloudTables* tables)
{
    if (mainWindow)
        mainWindow->setProperty(tablesProperty, tables ? QVariant::fromValue(static_cast<void*>(tables)) : QVariant());
}

} // namespace e3d
