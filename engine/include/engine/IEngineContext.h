// The process-wide blackboard of the platform. The host creates it with
// InitContext() and fills it (main window, user, shared database, data tree,
// map spatial reference, host, view and panel objects) before any plug-in
// loads; plug-ins read it through Instance() and leave things there for each
// other. Instance() is null before InitContext() and after Release().
// GUI thread only; nothing is locked.
#pragma once

#include <engine/EngineExport.h>

#include <earth/SpatialReference.h>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <map>
#include <string>
#include <vector>

class QTreeWidgetItem;
class QWidget;

namespace e3d {

class IListAttrib;
class IObjectProperty;
class IOsgtWindow;

// Eight lists of loaded data names, each led by its kind: "OSGB", "LIDAR",
// "IMAGE", "HEIGHT", "VECTOR", "JKMODEL", "Building", "simpleModel".
// Readers skip entry 0.
using LoadedDataLists = std::vector<std::vector<QString>>;
// One inserted model: the item added to the host's data tree and the name.
using ModelRecord = std::map<QTreeWidgetItem*, std::string>;

class ENGINE_EXPORT IEngineContext
{
public:
    IEngineContext();
    IEngineContext(const IEngineContext& rhs);
    IEngineContext& operator=(const IEngineContext& rhs);

    // Creates the context once (EngineFactory "EngineContext"); always true.
    static bool InitContext();
    static IEngineContext* Instance();

    virtual ~IEngineContext();
    // Deletes the context; Instance() is null afterwards.
    virtual void Release() = 0;
    // The host's QMainWindow: parent of plug-in dialogs, home of their
    // docks (right dock area).
    virtual QWidget* GetMainWindow() = 0;
    virtual void SetMainWindow(QWidget* window) = 0;
    virtual void* GetHostPointer() = 0;
    virtual void SetHostPointer(void* host) = 0;
    virtual IListAttrib* GetListAttrib() = 0;              // null
    virtual IOsgtWindow* GetOsgWindow() = 0;               // never null
    virtual void* GetViewObject() = 0;
    virtual void SetViewObject(void* view) = 0;
    virtual QString GetUserName() = 0;
    virtual void SetCurrentAirport(QString airport) = 0;
    virtual QString GetCurrentAirport() = 0;
    virtual void SetUserName(QString user) = 0;
    virtual std::vector<int> GetIdList() = 0;
    virtual void SetIdList(std::vector<int> ids) = 0;
    // A copy of the shared connection (MySQL); callers open it themselves.
    // Invalid until the host sets one.
    virtual QSqlDatabase GetDatabase() = 0;
    virtual void SetDatabase(QSqlDatabase database) = 0;
    virtual void SetProjectName(QString name) = 0;
    virtual QString GetProjectName() = 0;
    virtual void SetNameList(QStringList names) = 0;
    virtual QStringList GetNameList() = 0;
    virtual IObjectProperty* GetObjectProperty() = 0;      // never null
    virtual void SetNamedObject(QString key, void* object) = 0;
    virtual std::map<QString, void*> GetNamedObjects() = 0;
    // The member itself, not a copy.
    virtual LoadedDataLists* GetLoadedData() = 0;
    // "<kind>$<name>": appends <name> to that kind's list ("Models" and
    // "simpleModel" share the eighth). Unknown kinds and texts without "$"
    // add nothing; parts after the second are ignored.
    virtual void AddLoadedData(QString text) = 0;
    virtual void AddModelRecord(ModelRecord record) = 0;
    // Removes the first record whose first entry's item is `item`.
    virtual void RemoveModelRecord(QTreeWidgetItem* item) = 0;
    virtual std::vector<ModelRecord> GetModelRecords() = 0;
    virtual void SetExtraText(QString text) = 0;
    virtual QString GetExtraText() = 0;
    virtual void AddOsgbLayer(QString layer) = 0;
    virtual std::vector<QString> GetOsgbLayers() = 0;
    virtual void RemoveOsgbLayer(QString layer) = 0;       // every equal entry
    virtual void AddAuxName(QString name) = 0;
    virtual std::vector<QString> GetAuxNames() = 0;
    virtual void RemoveAuxName(QString name) = 0;          // every equal entry
    virtual std::vector<QString> GetOsgbAdjustments() = 0;
    virtual void AddOsgbAdjustment(QString adjustment) = 0;
    virtual QString GetLastFolder() = 0;                   // "" until set
    virtual void SetLastFolder(QString folder) = 0;
    virtual osg::ref_ptr<osg::Referenced> GetSceneRefA() = 0;
    virtual void SetSceneRefA(osg::ref_ptr<osg::Referenced> ref) = 0;
    virtual osg::ref_ptr<osg::Referenced> GetSceneRefB() = 0;
    virtual void SetSceneRefB(osg::ref_ptr<osg::Referenced> ref) = 0;
    virtual void SetStatusText(QString text) = 0;
    virtual QString GetStatusText() = 0;
    // Eight colours with alpha 0.5.
    virtual std::vector<osg::Vec4f> GetColorPalette() = 0;
    virtual void SetMapSRS(osg::ref_ptr<earth::SpatialReference> srs) = 0;
    virtual osg::ref_ptr<earth::SpatialReference> GetMapSRS() = 0;
    // The host's data tree panel (see DataTreePanel.h), or null.
    virtual void* GetDataTree() = 0;
    virtual void SetDataTree(void* tree) = 0;
    virtual void* GetPanelObject() = 0;
    virtual void SetPanelObject(void* panel) = 0;

    static IEngineContext* EC;
};

} // namespace e3d
