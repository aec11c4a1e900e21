// The inspection project trees of a running globehost, as a person finds
// their items: where each item is on the screen (the read-only inspection
// test plug-in, build/lib/inspectplugins/libTestInspect.so, reports it on a
// key: "917 inspect_items"), the wheel turned over the tree until an item
// shows, double clicks that unfold, clicks where the item is.
//
//     host.set("hotkeys/F11", "917 inspect_items");
//     QList<inspectiontree::TreeItem> items = inspectiontree::treeItems(host, "F11");
//     ASSERT_NO_FATAL_FAILURE(inspectiontree::unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}}));
//     host.click(inspectiontree::findItem(items, "长输", 18).rect.center() - host.windowRect().topLeft());
#pragma once

#include "globehostharness.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

#include <functional>
#include <utility>

namespace inspectiontree {

// An item of a project tree: the tree ("长输" or "油田"), its place on the
// screen (empty while it is out of view), its kind, whether it is unfolded.
struct TreeItem
{
    QString tree;
    QRect rect;
    int kind = 0;
    bool unfolded = false;
    QString text;
};

// The items of both trees as the test plug-in reports them on `key`, in
// tree order; none when no report came.
QList<TreeItem> treeItems(globehosttest::Globehost& host, const QString& key);
// The first item of this tree and kind (and text, when one is given), or
// an empty one.
TreeItem findItem(const QList<TreeItem>& items, const QString& tree, int kind, const QString& text = QString());
// Clicks a point given in screen coordinates.
bool clickOnScreen(globehosttest::Globehost& host, const QPoint& at, int button = 1);
// Double-clicks a tree item where it is on the screen.
void doubleClick(const TreeItem& item);
// Turns the wheel over the long-pipeline tree until the item `which` picks
// (its index in `items`) is in view: up when the rows in view come after
// it, else down. `items` is read again after each turn; a gtest failure
// when it never shows.
void reveal(globehosttest::Globehost& host, const QString& key, QList<TreeItem>& items,
            const std::function<int(const QList<TreeItem>&)>& which);
// Unfolds the long-pipeline tree along these items (kinds and texts) until
// the last one shows: the wheel scrolls the tree to an item out of view,
// and a double click unfolds it unless it is unfolded already. `items` is
// read again after each step.
void unfold(globehosttest::Globehost& host, const QString& key, QList<TreeItem>& items,
            const QList<std::pair<int, QString>>& path);

// The inspection tools' forms, as the widget report plug-in
// (build/lib/widgetplugins/libTestWidgets.so) tells where their widgets
// are: on its key ("992 widget_report"; not while a modal form blocks the
// main window), or by itself once a window has shown ("示部件" lines, then
// "示完 <window>", waited for after the lines matched before). The place
// on the screen of the widget of this object name in the top-level window
// of this object name; empty when none shows.
QRect widgetOnScreen(globehosttest::Globehost& host, const QString& reportKey, const QString& window,
                     const QString& widget);
// The text of a line edit or combo box of such a window, on the report key
// (null when it does not show).
QString widgetText(globehosttest::Globehost& host, const QString& reportKey, const QString& window,
                   const QString& widget);
// The places of all named widgets of the window that showed next, by
// object name; empty when none showed.
QMap<QString, QRect> shownWidgets(globehosttest::Globehost& host, const QString& window, int timeoutMs = 20000);
// A click at the middle of a widget's place on the screen; false when the
// place is empty.
bool clickWidget(globehosttest::Globehost& host, const QRect& place);
// A click into a field (a line edit, an editable combo box), the clicked
// window given the keyboard (focusUnderPointer), what the field holds
// selected with ctrl+a and erased, then `text` typed with real keys.
bool typeInto(globehosttest::Globehost& host, const QRect& field, const QString& text);

// The next inspection message box ("提示") that shows, after the console
// lines matched before: what it says (its "示 myMessageBox label_Content"
// line), once its button `button` (0 "确定", 1 "取消") has been clicked and
// the box has gone; "(no box) ..." or "(not answered) ..." with the reason
// otherwise.
QString answerBox(globehosttest::Globehost& host, int button = 0);

} // namespace inspectiontree
