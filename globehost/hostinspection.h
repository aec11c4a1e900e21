// The inspection context in the host. start() does, in this order, what the
// inspection family expects of the host before its plug-ins load: create the
// context (IPTRLContext::InitPTRLContext), give it the main window, create
// its three datasets (inspection database, project parameters, scene data),
// dock every window the context made (those whose makers are registered
// with T3dFactory; a window that was not made leaves no dock) with an entry
// in the 视图 menu, connect each window's msg_* signals to the host's up-call
// table (HostUpcalls, under the signal's signature, else its name; the
// object is the signal's argument array) and route the core's scene events
// there too.
//
// The context and its windows live for the whole process: shutdown() takes
// the docks out of the window again (a later host docks them anew) and
// leaves the context without a main widget.
//
// Projects: openProject(name) selects the project database on the server of
// the host's [database] settings and has every inspection window that
// offers OpenProj() open it; the 巡检 menu asks for the name.
#pragma once

#include "hostconfig.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class QDockWidget;
class QMainWindow;
class QMenu;
class QMetaMethod;

class HostInspection : public QObject
{
    Q_OBJECT
public:
    HostInspection(QMainWindow* window, const DatabaseSettings& database);
    ~HostInspection() override;

    void start();
    void shutdown();

    // The inspection windows now docked, in docking order.
    QList<QDockWidget*> docks() const;
    // Selects the project database and opens it in the windows; false, with
    // a console line, when the server or the database cannot be reached.
    bool openProject(const QString& database);

private:
    void dock(QDockWidget* window, int area);
    void relaySignals(QObject* window);
    void chooseProject();
    bool connectServer();
    bool login();

    QMainWindow* m_window;
    DatabaseSettings m_database;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_menu = nullptr;
    QList<QPointer<QDockWidget>> m_docks;
    QObject* m_relay = nullptr;
    bool m_started = false;
};
