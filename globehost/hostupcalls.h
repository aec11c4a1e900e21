// What the plug-ins ask of the host, answered through one table.
//
// Up-calls: a scene handler posts (command, argument, object) with the hub's
// CXPlayerManager::OnCallback; the hub hands them to the callback registered
// with osgRegisterCallback, which is hubCallback() here; the inspection core
// posts its scene events the same way (HostInspection routes them here), and
// the inspection windows' msg_* signals arrive under their names. Each
// command has one row: a handler that gets the argument text and the object.
// A row that needs the user (a dig depth, a tunnel's size) asks through
// ask(), a replaceable service, after the frame that brought the request has
// ended, and pushes its answer to the handlers with SceneHubLink::Push.
//
// Menus: the hub names that no tool button starts (the pipe analyses, the
// load-time handlers) are rows of a menu table: a label under a menu, the
// hub name made current with SceneHubLink::Cmd and/or a text pushed, and
// optionally a number asked for and appended to the text.
//
// A plug-in issue adds its rows to the tables in hostupcalls.cpp.
//
// Threads: everything on the GUI thread, where the host's frame loop runs.
#pragma once

#include <osg/Group>
#include <osg/observer_ptr>

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QMenuBar;
class QWidget;

class HostUpcalls
{
public:
    using Handler = std::function<void(const std::string& argument, void* object)>;

    // One number the host asks the user for.
    struct Field
    {
        QString label;
        double value = 0;
        double minimum = 0;
        double maximum = 1e6;
        int decimals = 2;
    };
    // Fills the values and answers true, or false when the user cancels.
    using Asker = std::function<bool(const QString& title, QList<Field>& fields)>;

    struct MenuRow
    {
        QString menu;        // the menu bar's entry
        QString label;       // the action's text
        std::string hubName; // made current (empty: none)
        std::string text;    // pushed after it (empty: nothing)
        QString prompt;      // when set: a number asked for, appended to the text
        double promptValue = 0, promptMinimum = 0, promptMaximum = 100;
    };

    // The process's table, with the built-in rows.
    static HostUpcalls& instance();
    // The hub's callback (osgRegisterCallback): instance().answer(...).
    static void hubCallback(const char* command, const char* argument, void* object);

    // Adds the row, or replaces the one of the same command.
    void setRow(const std::string& command, Handler handler);
    bool hasRow(const std::string& command) const;
    void removeRow(const std::string& command) { m_rows.erase(command); }
    // Runs the command's row. A command without a row is told on the console
    // and answered false.
    bool answer(const std::string& command, const std::string& argument, void* object);

    Asker setAsker(Asker asker);
    bool ask(const QString& title, QList<Field>& fields);

    // The group the inspection core's anomaly groups are hung under (the
    // viewer's map node); none: those events are told on the console.
    void setSceneParent(osg::Group* parent) { m_sceneParent = parent; }
    osg::Group* sceneParent() const { return m_sceneParent.get(); }

    const std::vector<MenuRow>& menuRows() const { return m_menuRows; }
    void addMenuRow(const MenuRow& row) { m_menuRows.push_back(row); }
    // One menu per distinct `menu`, in the rows' order.
    void buildMenus(QMenuBar* bar) const;
    void runMenuRow(const MenuRow& row);

    // Runs `work` on the GUI thread once the current frame has ended.
    static void later(std::function<void()> work);

private:
    HostUpcalls();

    std::map<std::string, Handler> m_rows;
    std::vector<MenuRow> m_menuRows;
    Asker m_asker;
    osg::observer_ptr<osg::Group> m_sceneParent;
};

// The texts the host answers the pipe tools with (exposed for tests).
namespace upcalltext {
// "x,y,x,y," -> points; false on a field that is not a number or an odd count.
bool parsePoints(const std::string& text, std::vector<std::pair<double, double>>& points);
// The two sides of a corridor of `width` along the line, alternating
// (left, right) per point; consecutive repeated points count once. Empty
// when fewer than two distinct points remain.
std::vector<std::pair<double, double>> corridor(const std::vector<std::pair<double, double>>& line, double width);
// Numbers joined with ",", in the C locale with up to 15 significant digits.
std::string join(const std::vector<double>& values);
} // namespace upcalltext
