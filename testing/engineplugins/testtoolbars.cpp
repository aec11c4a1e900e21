// Test plug-in of the globe host (build/lib/toolbarplugins): "994
// toolbar_report" tells where every command's tool button is on the screen
// and whose it is, so that a test reads the buttons' pictures from a
// screenshot. It only reads what the host holds. Console lines (no prefix):
//   "按钮 <module> <x> <y> <width> <height> <开|关>\t<text>\t<tool tip>"
//       one per command with a visible tool button, in key order; <module>
//       is the file name of the shared object the command's class comes
//       from; 开 an enabled button, 关 a disabled one
//   "按钮 完"
// Its own button shows a drawn two-colour picture, so that it passes the
// checks it serves.
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/MessageCenter.h>

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <dlfcn.h>

namespace {

void say(const QString& line)
{
    e3d::Console::Instance()->Message(line.toStdString());
}

// Reaches the button the framework keeps for each command.
struct ButtonOf : e3d::ICommand
{
    static QToolButton* of(e3d::ICommand* command) { return command->*(&ButtonOf::toolButton); }
};

// The shared object that holds the command's virtual table: the plug-in
// whose class it is.
QString moduleOf(const e3d::ICommand* command)
{
    Dl_info info{};
    const void* table = *reinterpret_cast<void* const*>(command);
    if (!dladdr(table, &info) || !info.dli_fname)
        return QStringLiteral("?");
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

class ToolbarReport : public e3d::CommandPlugin
{
public:
    ToolbarReport() : CommandPlugin("994 toolbar_report")
    {
        name = "按钮表";
        toolTip = "按钮表";
        commandType = "按钮测试";
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.fillRect(4, 4, 24, 12, Qt::blue);
        painter.fillRect(4, 16, 24, 12, Qt::red);
        icon = QIcon(pixmap);
    }
    void Execute() override
    {
        for (const auto& entry : e3d::MessageCenter::commandMap) {
            QToolButton* button = ButtonOf::of(entry.second);
            if (!button || !button->isVisible())
                continue;
            const QPoint at = button->mapToGlobal(QPoint(0, 0));
            say(QString("按钮 %1 %2 %3 %4 %5 %6\t%7\t%8")
                    .arg(moduleOf(entry.second))
                    .arg(at.x())
                    .arg(at.y())
                    .arg(button->width())
                    .arg(button->height())
                    .arg(button->isEnabled() ? "开" : "关", button->text(), button->toolTip()));
        }
        say("按钮 完");
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    new ToolbarReport();
}
