// Test plug-in beside Sightline in globehost (build/lib/sightlinedriver): the
// entry that wants the tools Sightline's own entry leaves out. Create()
// builds the bookmark tools (add, manager, dock) and installs the add
// tool's frame grab, registers the viewpoint handler "设置三维视点", and adds
// three commands (group "驱动") for the end-to-end test:
//   "960 drv_push": pushes every line of <GLOBEHOST_HOME>/push.txt to the
//       scene hub, in order, then says "驱动 推送 <n>" and "视图 x y w h", the
//       3D window on the screen;
//   "961 drv_eye": says "眼 <lon> <lat> <h>", the main view's eye (the
//       manipulator's, so a viewpoint just set counts) in degrees and metres;
//   "962 drv_cmd": makes the hub handler named in <GLOBEHOST_HOME>/cmd.txt
//       current and says "驱动 当前 <name>";
//   "963 drv_answer": answers the next modal windows as a user would, for
//       30 s at most: a bookmark name dialog gets the name in
//       <GLOBEHOST_HOME>/answer.txt and its 确定 ("驱动 书签名 <name>"); a
//       message box is read ("驱动 消息 <its texts>") and closed;
//   "964 drv_docks": says "驱动 书签列表 <n> <name>@<x>,<y>,<w>,<h> ..." for
//       the n shown bookmark docks ("三维视点") and their buttons, each with
//       the part of it that shows on the screen (empty when hidden).
#include "bookmarks/CAdd3DViewportBookmark.h"
#include "bookmarks/CBookmarkManager.h"
#include "bookmarks/CViewportBookmark.h"
#include "tools/CSetting3DView.h"

#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

QString homeFile(const char* name)
{
    return qEnvironmentVariable("GLOBEHOST_HOME") + "/" + name;
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

class DriverCommand : public e3d::CommandPlugin
{
public:
    DriverCommand(const std::string& key, const char* label) : CommandPlugin(key)
    {
        name = label;
        toolTip = label;
        commandType = "驱动";
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkGray);
        icon = QIcon(pixmap);
    }
};

class PushLines : public DriverCommand
{
public:
    PushLines() : DriverCommand("960 drv_push", "推送") {}
    void Execute() override
    {
        const QStringList lines = linesOf(homeFile("push.txt"));
        for (const QString& line : lines)
            e3d::SceneHubLink::Push(line.toStdString());
        e3d::Console::Instance()->Message("驱动 推送 " + std::to_string(lines.size()));
        QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
        const QPoint corner = window->mapToGlobal(QPoint(0, 0));
        e3d::Console::Instance()->Message("视图 " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) +
                                          " " + std::to_string(window->width()) + " " +
                                          std::to_string(window->height()));
    }
};

class SayEye : public DriverCommand
{
public:
    SayEye() : DriverCommand("961 drv_eye", "视点") {}
    void Execute() override
    {
        earth::Util::EarthManipulator* manip = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
        if (!manip || !g_pCXviewer->getMapNode()) {
            e3d::Console::Instance()->Message("眼 无");
            return;
        }
        osg::Vec3d lla;
        g_pCXviewer->getMapNode()->getMapSRS()->transformFromWorld(manip->getMatrix().getTrans(), lla);
        char line[120];
        std::snprintf(line, sizeof line, "眼 %.8f %.8f %.3f", lla.x(), lla.y(), lla.z());
        e3d::Console::Instance()->Message(line);
    }
};

class MakeCurrent : public DriverCommand
{
public:
    MakeCurrent() : DriverCommand("962 drv_cmd", "当前") {}
    void Execute() override
    {
        const std::string hubName = linesOf(homeFile("cmd.txt")).value(0).toStdString();
        e3d::SceneHubLink::Cmd(hubName);
        e3d::Console::Instance()->Message("驱动 当前 " + hubName);
    }
};

class AnswerDialogs : public DriverCommand
{
public:
    AnswerDialogs() : DriverCommand("963 drv_answer", "应答") {}
    void Execute() override
    {
        m_name = linesOf(homeFile("answer.txt")).value(0);
        m_left = 300;
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(100);
            connect(m_timer, &QTimer::timeout, this, [this] { answer(); });
        }
        m_timer->start();
    }

private:
    void answer()
    {
        if (--m_left <= 0) {
            m_timer->stop();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("viewportNameLE"));
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("okBtn"));
        if (edit && ok) {
            edit->setText(m_name);
            e3d::Console::Instance()->Message("驱动 书签名 " + m_name.toStdString());
            ok->click();
            return;
        }
        QStringList texts;
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        e3d::Console::Instance()->Message("驱动 消息 " + texts.join(' ').toStdString());
        modal->close();
    }

    QString m_name;
    int m_left = 0;
    QTimer* m_timer = nullptr;
};

class ListDocks : public DriverCommand
{
public:
    ListDocks() : DriverCommand("964 drv_docks", "停靠") {}
    void Execute() override
    {
        auto* window = qobject_cast<QMainWindow*>(e3d::IEngineContext::Instance()->GetMainWindow());
        if (!window)
            return;
        std::string line = "驱动 书签列表";
        std::string buttons;
        int docks = 0;
        for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
            if (dock->windowTitle() != QStringLiteral("三维视点") || !dock->isVisible())
                continue;
            ++docks;
            for (QPushButton* button : dock->findChildren<QPushButton*>()) {
                if (button->text().isEmpty())
                    continue;
                const QRect shown = button->visibleRegion().boundingRect();
                const QPoint at = button->mapToGlobal(shown.topLeft());
                buttons += " " + button->text().toStdString() + "@" + std::to_string(at.x()) + "," +
                           std::to_string(at.y()) + "," + std::to_string(shown.width()) + "," +
                           std::to_string(shown.height());
            }
        }
        line += " " + std::to_string(docks) + buttons;
        e3d::Console::Instance()->Message(line);
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    // The add tool first: the dock links itself to an add tool that exists.
    auto* add = new sightline::CAdd3DViewportBookmark;
    add->OnMessage("OnInit");
    new sightline::CBookmarkManager;
    new sightline::CViewportBookmark;
    DynamicClass("设置三维视点", new sightline::CSetting3DView);
    new PushLines;
    new SayEye;
    new MakeCurrent;
    new AnswerDialogs;
    new ListDocks;
}
