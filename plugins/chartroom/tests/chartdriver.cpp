// Test plug-in beside Chartroom in globehost (build/lib/chartdriver): the
// command "890 chart_status" prints what the main window's status bar shows,
// as the console line "状态栏 <text>". It only reads the window.
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>

namespace {

class StatusCommand : public e3d::CommandPlugin
{
public:
    StatusCommand() : CommandPlugin("890 chart_status")
    {
        name = "状态";
        toolTip = "状态";
        commandType = "专题图测试";
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::black);
        icon = QIcon(pixmap);
    }
    void Execute() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<QMainWindow*>(w))
                e3d::Console::Instance()->Message("状态栏 " + main->statusBar()->currentMessage().toStdString());
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    new StatusCommand();
}
