// The window's form: 37 actions (object name and text from one table), the
// menu bar with its four menus, an empty tool bar and the status bar.
#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QMainWindow;
class QMenu;

namespace rasterdemo {

class MainWindowForm
{
public:
    void setupUi(QMainWindow* window);
    QAction* action(const QString& name) const;
    QMenu* menu_DLL = nullptr;
    QMenu* menuGIS = nullptr;
    QMenu* menuGIS_2 = nullptr;
    QMenu* menu = nullptr;

private:
    QMainWindow* m_window = nullptr;
};

} // namespace rasterdemo
