// The platform's host window. start() runs the start-up in the order the
// plug-ins rely on: engine context filled (main window, user, shared
// database, data tree, map reference system, host, view and panel objects),
// the globe started on the 3D window, the plug-ins loaded, tool bars and hot
// keys built from the registered commands, console, status tips and the
// object tree connected. Frames run on this (the GUI) thread from a timer.
// Closing the window shuts down in the reverse order: the commands end
// (DestroyAllCommands), the viewer stops (UnInitOSG), the context goes.
#pragma once

#include "hostconfig.h"
#include "pluginloader.h"

#include <osg/ref_ptr>

#include <QMainWindow>
#include <QSqlDatabase>
#include <QTimer>

#include <memory>

class CXViewer;
class HostInspection;
class HostInspectionScene;
class HostPointClouds;
class DataTree;
class QPlainTextEdit;
class QTableWidget;
class QtOsgInput;

namespace e3d {
class IOsgtWindow;
}

class GlobeHost : public QMainWindow
{
    Q_OBJECT
public:
    explicit GlobeHost(const HostConfig& config);
    ~GlobeHost() override;

    void start();
    // Idempotent; closing the window calls it.
    void shutdown();

    // Every console line so far, in order.
    const QStringList& consoleLines() const { return m_lines; }
    DataTree* dataTree() const { return m_dataTree; }
    CXViewer* viewer() const { return m_viewer.get(); }

    // Inspection context, point clouds and up-calls (hostinspection.cpp,
    // hostpointclouds.cpp, hostupcalls.cpp).
    HostInspection* inspection() const { return m_inspection.get(); }
    HostPointClouds* pointClouds() const { return m_pointClouds.get(); }
    // What the globe shows for the inspection windows (hostinspectionscene.cpp).
    HostInspectionScene* inspectionScene() const { return m_inspectionScene.get(); }

public slots:
    // Loads a point-cloud file as a LiDAR layer (the clearance tools connect to it).
    void addLiDARFile(QString path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void connectConsole();
    void fillContext();
    void openDatabase();
    void startGlobe();
    void warnWithoutMap();
    void buildToolBars();
    void letSideDocksShrink();
    void buildHotKeys();
    void chooseMapSrs();
    void writeLine(const QString& line);
    void frame();
    void startInspect();
    void pluginsLoadedInspect();
    void stopInspect();

    HostConfig m_config;
    QPlainTextEdit* m_console = nullptr;
    DataTree* m_dataTree = nullptr;
    QTableWidget* m_properties = nullptr;
    e3d::IOsgtWindow* m_osgWindow = nullptr;
    QtOsgInput* m_input = nullptr;
    osg::ref_ptr<CXViewer> m_viewer;
    QSqlDatabase m_database;
    PluginLoader m_plugins;
    QTimer m_frameTimer;
    QStringList m_lines;
    bool m_started = false;
    bool m_shutDown = false;
    std::unique_ptr<HostInspection> m_inspection;
    std::unique_ptr<HostPointClouds> m_pointClouds;
    std::unique_ptr<HostInspectionScene> m_inspectionScene;
};
