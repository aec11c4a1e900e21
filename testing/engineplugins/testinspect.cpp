// The inspection family's test plug-in for the globe host: it reads what
// the long-pipeline and oilfield windows hold, so that a test clicks the
// windows itself, under keys of its own (group "巡检测试"):
//   "910 inspect_tree":    writes the window's tree, one console line per
//                          item: "巡检树 " + two blanks per level + the
//                          item's text, and " | " + column 1 when it has one;
//                          "巡检树完" after the last;
//   "917 inspect_items":   reads the items of both project trees and where
//                          they are, one line per item: "巡检项 <tree> <x>
//                          <y> <width> <height> <kind> <unfolded 0/1>
//                          <text>" (screen
//                          coordinates, all 0 for an item not on the screen;
//                          <tree> 长输 or 油田); "巡检项完".
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/IEngineContext.h>

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/StationWindow.h>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

StationWindow* window()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? dynamic_cast<StationWindow*>(context->GetStationWindow()) : nullptr;
}

class InspectCommand : public e3d::CommandPlugin
{
public:
    InspectCommand(const std::string& key, const std::string& display) : CommandPlugin(key)
    {
        name = display;
        commandType = "巡检测试";
    }
};

class WriteTree : public InspectCommand
{
public:
    WriteTree() : InspectCommand("910 inspect_tree", "巡检树") {}
    void Execute() override
    {
        e3d::Console* console = e3d::Console::Instance();
        if (StationWindow* w = window())
            for (QTreeWidgetItemIterator it(w->findChild<QTreeWidget*>()); *it; ++it) {
                int depth = 0;
                for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                    ++depth;
                QString line = QString(2 * depth, ' ') + (*it)->text(0);
                if (!(*it)->text(1).isEmpty())
                    line += " | " + (*it)->text(1);
                console->Prompt("巡检树 " + line.toStdString());
            }
        console->Prompt("巡检树完");
    }
};

// Only reads: where the items are, so that a test clicks them itself.
class ItemPlaces : public InspectCommand
{
public:
    ItemPlaces() : InspectCommand("917 inspect_items", "巡检项位置") {}
    void Execute() override
    {
        e3d::Console* console = e3d::Console::Instance();
        IPTRLContext* context = IPTRLContext::Instance();
        const std::pair<const char*, IDockWindow*> trees[] = {{"长输", context ? context->GetStationWindow() : nullptr},
                                                               {"油田", context ? context->GetOilWindow() : nullptr}};
        for (const auto& [name, window] : trees) {
            QTreeWidget* tree = window ? window->findChild<QTreeWidget*>() : nullptr;
            if (!tree)
                continue;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                // the part of the row the viewport shows; none unless the
                // whole height of the row is in view
                const QRect view = tree->viewport()->rect();
                QRect r = tree->visualItemRect(*it);
                r = r.top() >= view.top() && r.bottom() <= view.bottom() ? r.intersected(view) : QRect();
                // a tree in a dock tabbed behind another counts as
                // visible, yet shows nothing
                if (!tree->isVisible() || tree->viewport()->visibleRegion().isEmpty())
                    r = QRect();
                const QPoint at = r.isNull() ? QPoint() : tree->viewport()->mapToGlobal(r.topLeft());
                console->Prompt(QString("巡检项 %1 %2 %3 %4 %5 %6 %7 %8")
                                    .arg(name)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(r.width())
                                    .arg(r.height())
                                    .arg((*it)->type())
                                    .arg((*it)->isExpanded() ? 1 : 0)
                                    .arg((*it)->text(0))
                                    .toStdString());
            }
        }
        console->Prompt("巡检项完");
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    new WriteTree();
    new ItemPlaces();
}
