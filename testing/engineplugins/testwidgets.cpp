// Test plug-in of the globe host (build/lib/widgetplugins): "992
// widget_report" tells where the widgets of the host's other windows (the
// forms and dialogs the tools open) are on the screen, so that a test
// clicks them with real input. Console lines (no prefix):
//   "部件 <window> <widget> <x> <y> <width> <height>"  every visible widget
//       with an object name, in every visible top-level window but the
//       main window (<window> is the top-level window's object name)
//   "项 <window> <list> <row> <x> <y> <width> <height> <text>"  the rows
//       of list widgets
//   "文 <window> <widget> <text>"  the text of line edits and the current
//       text of combo boxes
//   "文 <window> <label> <text>"  also the text of labels
//   "列 <window> <table> <column> <width> <needed> <header>"  each shown
//       column of table views: its width and the width its header and its
//       values on view need
//   "格 <window> <table> <row> <column> <text>"  the cells of the first
//       rows of table views, as their delegates show them
//   "示 <window> <label> <text>"  by itself, each time a top-level window
//       shows (a modal box, which takes the keys from the main window):
//       the texts of its labels
//   "示部件 <window> <widget> <x> <y> <width> <height>"  by itself, half a
//       second after a top-level window showed (laid out and placed by
//       then): its visible named widgets, then "示完 <window>" (a modal
//       form blocks the report key, so a test finds its buttons this way)
//   "状态栏 <text>"  what the main window's status bar shows
//   "菜单 <title> <x> <y> <width> <height>"  the entries of the main
//       window's menu bar
//   "视图 <x> <y> <width> <height>"  the 3D window
//   "行头 <dock> <table> <row> <x> <y> <width> <height>"  the row headers
//       of the first rows of table views in the main window's docks
//   "部件 完"
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

void say(const QString& line)
{
    e3d::Console::Instance()->Message(line.toStdString());
}

QString place(const QWidget* w, const QRect& r)
{
    const QPoint at = w->mapToGlobal(r.topLeft());
    return QString("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
}

class WidgetReport : public e3d::CommandPlugin
{
public:
    WidgetReport() : CommandPlugin("992 widget_report")
    {
        name = "部件";
        toolTip = "部件";
        commandType = "部件测试";
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::black);
        icon = QIcon(pixmap);
    }
    void Execute() override
    {
        const QWidget* main = e3d::IEngineContext::Instance()->GetMainWindow();
        if (auto* window = qobject_cast<const QMainWindow*>(main))
            say("状态栏 " + window->statusBar()->currentMessage());
        if (auto* window = qobject_cast<const QMainWindow*>(main); window && window->menuBar())
            for (QAction* a : window->menuBar()->actions())
                if (a->isVisible())
                    say(QString("菜单 %1 %2").arg(a->text(), place(window->menuBar(), window->menuBar()->actionGeometry(a))));
        if (const QWidget* view = e3d::IEngineContext::Instance()->GetOsgWindow(); view && view->isVisible())
            say("视图 " + place(view, view->rect()));
        if (main)
            for (QDockWidget* dock : main->findChildren<QDockWidget*>())
                for (QTableView* table : dock->findChildren<QTableView*>()) {
                    if (!dock->isVisible() || !table->isVisible() || !table->model())
                        continue;
                    const QHeaderView* rows = table->verticalHeader();
                    for (int r = 0; r < std::min(5, table->model()->rowCount()); ++r)
                        say(QString("行头 %1 %2 %3 %4")
                                .arg(dock->objectName(), table->objectName())
                                .arg(r)
                                .arg(place(rows, QRect(0, rows->sectionViewportPosition(r), rows->width(),
                                                       rows->sectionSize(r)))));
                }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == main || !top->isVisible())
                continue;
            for (QWidget* w : top->findChildren<QWidget*>()) {
                if (w->objectName().isEmpty() || !w->isVisible())
                    continue;
                say(QString("部件 %1 %2 %3").arg(top->objectName(), w->objectName(), place(w, w->rect())));
                if (auto* edit = qobject_cast<QLineEdit*>(w))
                    say(QString("文 %1 %2 %3").arg(top->objectName(), w->objectName(), edit->text()));
                else if (auto* combo = qobject_cast<QComboBox*>(w))
                    say(QString("文 %1 %2 %3").arg(top->objectName(), w->objectName(), combo->currentText()));
                else if (auto* label = qobject_cast<QLabel*>(w))
                    say(QString("文 %1 %2 %3").arg(top->objectName(), w->objectName(), label->text()));
                if (auto* table = qobject_cast<QTableView*>(w); table && table->model()) {
                    const QHeaderView* header = table->horizontalHeader();
                    const QAbstractItemView* view = table;  // the size hint is public here
                    for (int c = 0; c < table->model()->columnCount(); ++c)
                        if (!table->isColumnHidden(c))
                            say(QString("列 %1 %2 %3 %4 %5 %6")
                                    .arg(top->objectName(), w->objectName())
                                    .arg(c)
                                    .arg(table->columnWidth(c))
                                    .arg(std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c)))
                                    .arg(table->model()->headerData(c, Qt::Horizontal).toString()));
                    for (int r = 0; r < std::min(5, table->model()->rowCount()); ++r)
                        for (int c = 0; c < table->model()->columnCount(); ++c) {
                            const QModelIndex index = table->model()->index(r, c);
                            const auto* shown = qobject_cast<QStyledItemDelegate*>(table->itemDelegate(index));
                            if (!table->isColumnHidden(c) && shown)
                                say(QString("格 %1 %2 %3 %4 %5")
                                        .arg(top->objectName(), w->objectName())
                                        .arg(r)
                                        .arg(c)
                                        .arg(shown->displayText(index.data(), table->locale())));
                        }
                }
                if (auto* list = qobject_cast<QListWidget*>(w))
                    for (int row = 0; row < list->count(); ++row)
                        say(QString("项 %1 %2 %3 %4 %5")
                                .arg(top->objectName(), list->objectName())
                                .arg(row)
                                .arg(place(list->viewport(), list->visualItemRect(list->item(row))),
                                     list->item(row)->text()));
            }
        }
        say("部件 完");
    }
};

// Watches the application for windows that show, without touching them.
class ShownWindows : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Show && w && w->isWindow())
            for (QLabel* label : w->findChildren<QLabel*>())
                if (!label->objectName().isEmpty() && !label->text().isEmpty())
                    say(QString("示 %1 %2 %3").arg(w->objectName(), label->objectName(), label->text()));
        if (event->type() == QEvent::Show && w && w->isWindow())
            QTimer::singleShot(500, w, [w] {
                if (!w->isVisible())
                    return;
                for (QWidget* child : w->findChildren<QWidget*>())
                    if (!child->objectName().isEmpty() && child->isVisible())
                        say(QString("示部件 %1 %2 %3").arg(w->objectName(), child->objectName(), place(child, child->rect())));
                say("示完 " + w->objectName());
            });
        return false;
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    new WidgetReport();
    qApp->installEventFilter(new ShownWindows());
}
