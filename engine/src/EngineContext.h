// The one implementation of IEngineContext, created by EngineFactory.
#pragma once

#include <engine/IEngineContext.h>

namespace e3d {

// Mostly plain storage: a setter replaces the value and the getter returns it, with no signal to
// tell others of a change. Getters that return containers by value give a snapshot, so changes to
// the result do not reach the context; GetLoadedData() is the exception. Raw pointers are kept
// without taking ownership.
class ENGINE_EXPORT EngineContext : public IEngineContext
{
public:
    EngineContext();
    ~EngineContext() override;

    // Deletes the object, so no pointer to this context may be used afterwards.
    void Release() override;
    QWidget* GetMainWindow() override { return m_mainWindow; }
    void SetMainWindow(QWidget* window) override { m_mainWindow = window; }
    void* GetHostPointer() override { return m_host; }
    void SetHostPointer(void* host) override { m_host = host; }
    IListAttrib* GetListAttrib() override { return m_listAttrib; }
    IOsgtWindow* GetOsgWindow() override { return m_osgWindow; }
    void* GetViewObject() override { return m_view; }
    void SetViewObject(void* view) override { m_view = view; }
    QString GetUserName() override { return m_userName; }
    void SetCurrentAirport(QString airport) override { m_airport = airport; }
    QString GetCurrentAirport() override { return m_airport; }
    void SetUserName(QString user) override { m_userName = user; }
    std::vector<int> GetIdList() override { return m_ids; }
    void SetIdList(std::vector<int> ids) override { m_ids = ids; }
    // QSqlDatabase is a handle: the copy returned here refers to the same connection as the stored
    // one.
    QSqlDatabase GetDatabase() override { return m_database; }
    void SetDatabase(QSqlDatabase database) override { m_database = database; }
    void SetProjectName(QString name) override { m_projectName = name; }
    QString GetProjectName() override { return m_projectName; }
    void SetNameList(QStringList names) override { m_names = names; }
    QStringList GetNameList() override { return m_names; }
    IObjectProperty* GetObjectProperty() override { return m_objectProperty; }
    // A key already present gets the new pointer; the old object is not deleted. There is no
    // removal, so an owner that destroys its object should first store null under the key.
    void SetNamedObject(QString key, void* object) override { m_namedObjects[key] = object; }
    std::map<QString, void*> GetNamedObjects() override { return m_namedObjects; }
    // Points at the live lists, so edits by the caller change the context, and the pointer is
    // valid only as long as the context lives.
    LoadedDataLists* GetLoadedData() override { return &m_loadedData; }
    void AddLoadedData(QString text) override;
    // Appends without looking for duplicates; RemoveModelRecord later finds the record by its
    // first key.
    void AddModelRecord(ModelRecord record) override { m_modelRecords.push_back(record); }
    void RemoveModelRecord(QTreeWidgetItem* item) override;
    std::vector<ModelRecord> GetModelRecords() override { return m_modelRecords; }
    void SetExtraText(QString text) override { m_extraText = text; }
    QString GetExtraText() override { return m_extraText; }
    // The same layer may be added twice; RemoveOsgbLayer then takes out both entries.
    void AddOsgbLayer(QString layer) override { m_osgbLayers.push_back(layer); }
    std::vector<QString> GetOsgbLayers() override { return m_osgbLayers; }
    void RemoveOsgbLayer(QString layer) override;
    void AddAuxName(QString name) override { m_auxNames.push_back(name); }
    std::vector<QString> GetAuxNames() override { return m_auxNames; }
    void RemoveAuxName(QString name) override;
    std::vector<QString> GetOsgbAdjustments() override { return m_osgbAdjustments; }
    void AddOsgbAdjustment(QString adjustment) override { m_osgbAdjustments.push_back(adjustment); }
    QString GetLastFolder() override { return m_lastFolder; }
    void SetLastFolder(QString folder) override { m_lastFolder = folder; }
    // The returned ref_ptr holds its own reference, so the object survives a later SetSceneRefA
    // for as long as the caller keeps it.
    osg::ref_ptr<osg::Referenced> GetSceneRefA() override { return m_sceneRefA; }
    void SetSceneRefA(osg::ref_ptr<osg::Referenced> ref) override { m_sceneRefA = ref; }
    osg::ref_ptr<osg::Referenced> GetSceneRefB() override { return m_sceneRefB; }
    void SetSceneRefB(osg::ref_ptr<osg::Referenced> ref) override { m_sceneRefB = ref; }
    void SetStatusText(QString text) override { m_statusText = text; }
    QString GetStatusText() override { return m_statusText; }
    std::vector<osg::Vec4f> GetColorPalette() override { return m_palette; }
    void SetMapSRS(osg::ref_ptr<earth::SpatialReference> srs) override { m_mapSrs = srs; }
    osg::ref_ptr<earth::SpatialReference> GetMapSRS() override { return m_mapSrs; }
    void* GetDataTree() override { return m_dataTree; }
    void SetDataTree(void* tree) override { m_dataTree = tree; }
    void* GetPanelObject() override { return m_panel; }
    void SetPanelObject(void* panel) override { m_panel = panel; }

private:
    QWidget* m_mainWindow = nullptr;
    // This pointer and the ones for the property bridge and the 3D window are set once, by the
    // constructor, from what EngineFactory returns.
    IListAttrib* m_listAttrib;
    IObjectProperty* m_objectProperty;
    // Untyped, so the reader must cast back to the very type that was stored.
    void* m_dataTree = nullptr;
    void* m_panel = nullptr;
    IOsgtWindow* m_osgWindow;
    void* m_view = nullptr;
    QString m_userName;
    QString m_airport;
    std::vector<int> m_ids;
    QSqlDatabase m_database;
    QString m_projectName;
    QStringList m_names;
    std::map<QString, void*> m_namedObjects;
    // Eight lists, each starting with its kind's name as entry 0; loaded names follow from entry
    // 1.
    LoadedDataLists m_loadedData;
    std::vector<ModelRecord> m_modelRecords;
    QString m_extraText = QStringLiteral("");
    std::vector<QString> m_osgbLayers;
    std::vector<QString> m_auxNames;
    std::vector<QString> m_osgbAdjustments;
    QString m_lastFolder = QStringLiteral("");
    void* m_host = nullptr;
    // Counted references: replacing one, or deleting the context, releases the object held.
    osg::ref_ptr<osg::Referenced> m_sceneRefA;
    osg::ref_ptr<osg::Referenced> m_sceneRefB;
    QString m_statusText;
    // Eight RGBA colours with components from 0 to 1 and alpha 0.5, filled by the constructor.
    std::vector<osg::Vec4f> m_palette;
    osg::ref_ptr<earth::SpatialReference> m_mapSrs;
};

} // namespace e3d
