/*
 * Finds and works globehost's tree items and form widgets from outside the program. A key makes a
 * report plug-in print places to the console (a window that shows prints its own), the functions
 * here parse those lines, and xdotool then clicks or turns the wheel at the places read. Places
 * are screen coordinates and go stale once the tree scrolls or unfolds, so reveal() and unfold()
 * read the items again after each such step. waitForLine() moves past what it matched while
 * lines() gives the whole output so far, so each parser has to cut out its own report.
 */
#include "inspectiontree.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace inspectiontree {

using globehosttest::Globehost;

QList<TreeItem> treeItems(Globehost& host, const QString& key)
{
    QList<TreeItem> items;
    if (!host.key(key) || !host.waitForLine("提示：巡检项完"))
        return items;
    const QString prefix = QStringLiteral("提示：巡检项 ");
    const QStringList lines = host.lines();
    // the last report only
    const int end = lines.lastIndexOf("提示：巡检项完");
    // Walks back from the last end line over the item lines directly before it. The end line of an
    // earlier report lacks the prefix's trailing space, so the walk stops there and old places
    // stay out.
    int begin = end;
    while (begin > 0 && lines[begin - 1].startsWith(prefix))
        --begin;
    for (int i = begin; i < end; ++i) {
        // Fields are tree, x, y, w, h, kind, unfolded, text. "长输 10 20 100 18 1 1 西线" gives the
        // rectangle (10, 20, 100, 18), kind 1, unfolded. Text with spaces was split too, so
        // everything from field 7 on is joined again.
        const QStringList f = lines[i].mid(prefix.size()).split(' ');
        if (f.size() < 8)
            continue;
        items << TreeItem{f[0], QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()), f[5].toInt(),
                          f[6] == "1", f.mid(7).join(' ')};
    }
    return items;
}

// Only a null `text` matches any text; an empty but non-null one asks for an item without text.
// Check the result's rectangle before clicking, as it is empty both for no match and for an item
// out of view.
TreeItem findItem(const QList<TreeItem>& items, const QString& tree, int kind, const QString& text)
{
    for (const TreeItem& item : items)
        if (item.tree == tree && item.kind == kind && (text.isNull() || item.text == text))
            return item;
    return TreeItem{};
}

bool clickOnScreen(Globehost& host, const QPoint& at, int button)
{
    // click() takes window coordinates: with the window at (100, 50), the screen point (130, 90)
    // becomes (30, 40).
    return host.click(at - host.windowRect().topLeft(), button);
}

void doubleClick(const TreeItem& item)
{
    const QPoint at = item.rect.center();
    // Both clicks come from one xdotool call, 80 ms apart, so that they count as one double click.
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                                  "--delay", "80", "1"});
    suitetest::spin(400);
}

// Gives up after 12 turns. The assertions leave only this function, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void reveal(Globehost& host, const QString& key, QList<TreeItem>& items,
            const std::function<int(const QList<TreeItem>&)>& which)
{
    for (int turn = 0; turn < 12; ++turn) {
        // Asked anew each turn, since `items` has been replaced and an index from the old list may
        // be wrong.
        const int target = which(items);
        ASSERT_GE(target, 0) << host.output().toStdString();
        if (!items[target].rect.isEmpty())
            return;
        // The first row in view is both the place for the pointer and the mark that tells the
        // direction.
        int shown = -1;
        for (int i = 0; i < items.size() && shown < 0; ++i)
            if (items[i].tree == "长输" && !items[i].rect.isEmpty())
                shown = i;
        ASSERT_GE(shown, 0) << host.output().toStdString();
        const QPoint over = items[shown].rect.center();
        // Button 4 is wheel up, 5 wheel down. With row 9 the first in view and the target 4, 9 > 4
        // turns up; with target 30 it turns down.
        QProcess::execute("xdotool", {"mousemove", QString::number(over.x()), QString::number(over.y()), "click",
                                      shown > target ? "4" : "5"});
        suitetest::spin(300);
        items = treeItems(host, key);
    }
    FAIL() << "the tree item never came into view\n" << host.output().toStdString();
}

void unfold(Globehost& host, const QString& key, QList<TreeItem>& items, const QList<std::pair<int, QString>>& path)
{
    for (int step = 0; step < path.size(); ++step) {
        const auto& [kind, text] = path[step];
        // The init-captures copy the structured bindings, which a plain [&] could not capture
        // before C++20. A missing item gives -1, which fails in reveal().
        ASSERT_NO_FATAL_FAILURE(reveal(host, key, items, [&, kind = kind, text = text](const QList<TreeItem>& list) {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].tree == "长输" && list[i].kind == kind && list[i].text == text)
                    return i;
            return -1;
        }));
        const TreeItem item = findItem(items, "长输", kind, text);
        ASSERT_FALSE(item.rect.isEmpty()) << text.toStdString() << "\n" << host.output().toStdString();
        // An item already unfolded is left alone, because a double click would fold it again.
        if (step + 1 == path.size() || item.unfolded)
            continue; // the last one only shows
        doubleClick(item);
        items = treeItems(host, key);
    }
}

namespace {

// The place in a "<prefix> <window> <widget> x y w h" line of the widget
// asked for, searched from the last line back.
QRect placeIn(const QStringList& lines, const QString& prefix, const QString& window, const QString& widget)
{
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QStringList f = lines[i].split(' ');
        if (f.size() == 7 && f[0] == prefix && f[1] == window && f[2] == widget)
            return QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
    }
    return QRect();
}

// The lines of a fresh widget report: those after the key was pressed, up
// to its end line; none when it did not come.
QStringList widgetReport(Globehost& host, const QString& reportKey)
{
    // Counted before the key is pressed, so that the end line of an earlier report is not taken
    // for this one's.
    const int from = host.lines().size();
    if (!host.key(reportKey))
        return {};
    QStringList report;
    suitetest::waitUntil([&] {
        report = host.lines().mid(from);
        return report.contains("部件 完") || !host.running();
    }, 20000);
    const int end = report.indexOf("部件 完");
    return end < 0 ? QStringList() : report.mid(0, end);
}

} // namespace

QRect widgetOnScreen(Globehost& host, const QString& reportKey, const QString& window, const QString& widget)
{
    return placeIn(widgetReport(host, reportKey), "部件", window, widget);
}

// A line with nothing after the prefix gives an empty, non-null string, which sets an empty field
// apart from one that does not show.
QString widgetText(Globehost& host, const QString& reportKey, const QString& window, const QString& widget)
{
    const QString prefix = "文 " + window + " " + widget + " ";
    for (const QString& line : widgetReport(host, reportKey))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

QMap<QString, QRect> shownWidgets(Globehost& host, const QString& window, int timeoutMs)
{
    QMap<QString, QRect> places;
    if (!host.waitForLine("示完 " + window, timeoutMs))
        return places;
    // the block of lines that ends at the last "示完" of the window
    const QStringList lines = host.lines();
    int end = lines.lastIndexOf("示完 " + window);
    const QString prefix = "示部件 " + window + " ";
    // Read backwards, so of several widgets with one name the last printed is kept.
    for (int i = end - 1; i >= 0 && lines[i].startsWith(prefix); --i) {
        const QStringList f = lines[i].split(' ');
        if (f.size() == 7 && !places.contains(f[2]))
            places[f[2]] = QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
    }
    return places;
}

bool clickWidget(Globehost& host, const QRect& place)
{
    return !place.isEmpty() && clickOnScreen(host, place.center());
}

bool typeInto(Globehost& host, const QRect& field, const QString& text)
{
    if (!clickWidget(host, field))
        return false;
    globehosttest::focusUnderPointer();
    globehosttest::xdotool({"key", "ctrl+a", "BackSpace"});
    // An empty `text` just clears the field, which the keys above have done.
    return text.isEmpty() || host.type(text);
}

QString answerBox(Globehost& host, int button)
{
    // The text is taken from the console before the click, and a box that never showed ends here.
    const QString prefix = "示 myMessageBox label_Content ";
    const QString line = host.waitForLineStartingWith(prefix, 20000);
    if (line.isEmpty())
        return "(no box) " + host.why();
    // On a loaded machine a click can go unseen: while the box is still
    // up it is the same box (the program waits for it), clicked again.
    bool answered = host.clickBox("提示", button);
    // At most three clicks in all, each further one only while the box still shows.
    for (int again = 0; !answered && again < 2 && !host.noBox("提示", 300); ++again)
        answered = host.clickBox("提示", button, 2000);
    // A box that went away after a click reported as failed still counts as answered.
    if (!answered && !host.noBox("提示", 300))
        return "(not answered) " + host.why();
    return line.mid(prefix.size());
}

} // namespace inspectiontree
