/*
 * Answers named requests that reach the host through one callback and offers menu rows that send
 * commands the other way. A request is looked up in a table of handlers. Those that need numbers
 * put their question off to the event loop, ask it through a replaceable asker and push the answer
 * back to the hub as "Name:" with comma-split numbers. One shared table holds rows, menus and
 * asker, and its constructor fills in the built-in ones.
 */
#include "hostupcalls.h"

#include "embeddedglobenames.h"
#include "hostpipefiles.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace upcalltext {

// Reads a flat list and pairs it up: "1,2,3,4" gives (1,2) and (3,4), while an odd count fails.
// Empty text succeeds with no points, so callers check the count themselves. `points` is filled
// only at the end and is therefore empty after a failure.
bool parsePoints(const std::string& text, std::vector<std::pair<double, double>>& points)
{
    points.clear();
    std::vector<double> values;
    for (const QString& field : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = field.trimmed().toDouble(&ok); // the C locale, whatever the user's
        if (!ok || !std::isfinite(v))
            return false;
        values.push_back(v);
    }
    if (values.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < values.size(); i += 2)
        points.emplace_back(values[i], values[i + 1]);
    return true;
}

// Gives two points per vertex, left then right of the direction of travel. The line (0,0), (10,0)
// with width 2 gives (0,1), (0,-1), (10,1), (10,-1). The result is empty when fewer than two
// distinct points remain or the width is not positive.
std::vector<std::pair<double, double>> corridor(const std::vector<std::pair<double, double>>& line, double width)
{
    std::vector<std::pair<double, double>> p;
    // Drops a point equal to the one before it; a segment of zero length would make the division
    // for its direction fail.
    for (const auto& q : line)
        if (p.empty() || q != p.back())
            p.push_back(q);
    std::vector<std::pair<double, double>> sides;
    // Written as a negation so that a NaN width is refused too.
    if (p.size() < 2 || !(width > 0))
        return sides;
    // Unit direction of each segment.
    std::vector<std::pair<double, double>> dir;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double dx = p[i + 1].first - p[i].first, dy = p[i + 1].second - p[i].second;
        const double len = std::hypot(dx, dy);
        dir.emplace_back(dx / len, dy / len);
    }
    const double half = width / 2;
    for (size_t i = 0; i < p.size(); ++i) {
        // a is the segment coming in and b the one going out; an end point has only one segment
        // and uses it for both.
        const auto& a = dir[i == 0 ? 0 : i - 1];
        const auto& b = dir[i + 1 == p.size() ? i - 1 : i];
        // The left normal of the mean direction; a mitred offset keeps the
        // width along both segments, held to four half widths at sharp turns.
        double tx = a.first + b.first, ty = a.second + b.second;
        double tl = std::hypot(tx, ty);
        // Opposite directions add up to nothing and have no mean, so the incoming direction is
        // used; the cosine is then 1 and the offset the plain half width.
        if (tl < 1e-12) { // the line turns back on itself
            tx = a.first;
            ty = a.second;
            tl = 1;
        }
        const double nx = -ty / tl, ny = tx / tl;
        const double cosine = nx * -a.second + ny * a.first; // against the incoming segment's normal
        // For (0,0), (10,0), (10,10) and width 2 the corner has cosine 0.707 and offset 1.414,
        // which puts its sides at (9,1) and (11,-1), one unit from both segments. The floor of
        // 0.25 also keeps the divisor away from zero.
        const double offset = half / std::max(cosine, 0.25);
        sides.emplace_back(p[i].first + nx * offset, p[i].second + ny * offset);
        sides.emplace_back(p[i].first - nx * offset, p[i].second - ny * offset);
    }
    return sides;
}

// Writes with a '.' whatever the user's locale, so the commas only separate fields. Fifteen digits
// print 0.1 as "0.1" without binary residue.
std::string join(const std::vector<double>& values)
{
    QStringList fields;
    for (double v : values)
        fields << QString::number(v, 'g', 15);
    return fields.join(',').toStdString();
}

} // namespace upcalltext

namespace {

e3d::Console* console()
{
    return e3d::Console::Instance();
}

QWidget* mainWindow()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    // Without a context the dialogs simply have no parent window.
    return context ? context->GetMainWindow() : nullptr;
}

// The default question: one spin box per number, 确定/取消.
bool askWithDialog(const QString& title, QList<HostUpcalls::Field>& fields)
{
    QDialog dialog(mainWindow());
    dialog.setWindowTitle(title);
    auto* form = new QFormLayout(&dialog);
    QList<QDoubleSpinBox*> boxes;
    for (const HostUpcalls::Field& f : fields) {
        auto* box = new QDoubleSpinBox(&dialog);
        // Decimals, then range, then value: the box rounds to its decimals and clamps to its
        // current range, so a value set first could be cut to the default limits.
        box->setDecimals(f.decimals);
        box->setRange(f.minimum, f.maximum);
        box->setValue(f.value);
        form->addRow(f.label, box);
        boxes << box;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The fields are written only after OK; a cancelled question leaves the caller's values alone.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < fields.size(); ++i)
        fields[i].value = boxes[i]->value();
    return true;
}

HostUpcalls::Field field(const char* label, double value, double minimum, double maximum)
{
    HostUpcalls::Field f;
    f.label = QString::fromUtf8(label);
    f.value = value;
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

// The picked line of a pipe tool, or a console line saying why there is none.
bool pickedLine(const char* tool, const std::string& argument, std::vector<std::pair<double, double>>& points,
                size_t atLeast)
{
    // Unreadable text is an error and too few points only a warning; in both cases the tool stops
    // without asking anything.
    if (!upcalltext::parsePoints(argument, points)) {
        console()->Error(std::string(tool) + "：坐标无法识别：" + argument);
        return false;
    }
    if (points.size() < atLeast) {
        console()->Warning(std::string(tool) + "：点数不足");
        return false;
    }
    return true;
}

std::vector<double> flatten(const std::vector<std::pair<double, double>>& points)
{
    std::vector<double> v;
    for (const auto& p : points) {
        v.push_back(p.first);
        v.push_back(p.second);
    }
    return v;
}

void push(const std::string& text)
{
    e3d::SceneHubLink::Push(text);
}

// The built-in up-call rows: pipe analyses (dig depth, corridor, tunnel
// size), reports of the analysis tools, the inspection core's anomaly
// groups.
void addBuiltInRows(HostUpcalls& t)
{
    // Dig along a line: the depth and the corridor's width; the answer
    // carries the corridor's two sides, alternating.
    t.setRow("沿线开挖", [](const std::string& argument, void*) {
        std::vector<std::pair<double, double>> line;
        if (!pickedLine("沿线开挖", argument, line, 1))
            return;
        // The dialog waits until the hub's call has returned, so the sender is not held up by it.
        // The line is captured by copy because the local one is gone by then.
        HostUpcalls::later([line] {
            QList<HostUpcalls::Field> f = {field("开挖深度（米）", 3, 0.1, 1000), field("开挖宽度（米）", 2, 0.1, 1000)};
            if (!HostUpcalls::instance().ask(QStringLiteral("沿线开挖"), f))
                return;
            // A single picked point passes the check above, but a corridor needs two distinct
            // ones, so the user hears of it here.
            const auto sides = upcalltext::corridor(line, f[1].value);
            if (sides.empty()) {
                console()->Warning("沿线开挖：至少需要两个不同的点");
                return;
            }
            // Depth first, then the sides in pairs: the line (0,0), (10,0) with depth 3 and width
            // 2 pushes "DigByLine:3,0,1,0,-1,10,1,10,-1".
            std::vector<double> values = {f[0].value};
            for (double v : flatten(sides))
                values.push_back(v);
            push("DigByLine:" + upcalltext::join(values));
        });
    });
    // Dig by region: the depth; the handler digs under the outline it keeps.
    t.setRow("区域开挖", [](const std::string& argument, void*) {
        // Parsed only to make sure there are three points; the outline is not sent back, and the
        // push carries the depth alone, "DigByRegion:3" with the default.
        std::vector<std::pair<double, double>> outline;
        if (!pickedLine("区域开挖", argument, outline, 3))
            return;
        HostUpcalls::later([] {
            QList<HostUpcalls::Field> f = {field("开挖深度（米）", 3, 0.1, 1000)};
            if (HostUpcalls::instance().ask(QStringLiteral("区域开挖"), f))
                push("DigByRegion:" + upcalltext::join({f[0].value}));
        });
    });
    // Tunnel: width, height and depth, then the centre line.
    t.setRow("SetUpTunnel", [](const std::string& argument, void*) {
        std::vector<std::pair<double, double>> line;
        if (!pickedLine("创建隧道", argument, line, 2))
            return;
        HostUpcalls::later([line] {
            QList<HostUpcalls::Field> f = {field("隧道宽度（米）", 4, 0.1, 1000), field("隧道高度（米）", 3, 0.1, 1000),
                                           field("隧道深度（米）", 10, 0, 1000)};
            if (!HostUpcalls::instance().ask(QStringLiteral("创建隧道"), f))
                return;
            // The three sizes come before the coordinates: with the defaults, the line (0,0),
            // (10,0) pushes "SetUpTunnel:4,3,10,0,0,10,0".
            std::vector<double> values = {f[0].value, f[1].value, f[2].value};
            for (double v : flatten(line))
                values.push_back(v);
            push("SetUpTunnel:" + upcalltext::join(values));
        });
    });
    // Reports that the host shows; the view choice of the visibility tool
    // is in the menu table ("从起点观察", "从终点观察").
    t.setRow("通视分析", [](const std::string& argument, void*) {
        console()->Prompt("通视分析：起点、终点高程 " + argument);
    });
    t.setRow("Transect", [](const std::string& argument, void*) { console()->Prompt("横断面：" + argument); });
    t.setRow("保存成功", [](const std::string&, void*) { console()->Prompt("视点已保存"); });
    t.setRow("保存失败", [](const std::string&, void*) { console()->Warning("视点保存失败"); });
    t.setRow("动画管理", [](const std::string& argument, void*) {
        console()->Prompt("动画管理：" + (argument.empty() ? std::string("没有动画路径") : argument));
    });

    // The inspection core replaces an observation's anomaly group: the old
    // one leaves the scene, the new one hangs under the map node.
    t.setRow("remove_diffimageStationfile_list", [](const std::string&, void* object) {
        osg::Group* parent = HostUpcalls::instance().sceneParent();
        // The sender must pass an osg::Node, as the cast cannot check it. Removal drops the
        // parent's reference, which frees the node if nobody else holds one.
        if (parent && object)
            parent->removeChild(static_cast<osg::Node*>(object));
    });
    t.setRow("add_diffimageStationfile_list", [](const std::string&, void* object) {
        osg::Group* parent = HostUpcalls::instance().sceneParent();
        if (!parent) {
            console()->Warning("没有地球，异常图层未显示");
            return;
        }
        auto* node = static_cast<osg::Node*>(object);
        // A group sent twice is added once; otherwise a single removal would leave the second
        // entry in the scene.
        if (node && !parent->containsNode(node))
            parent->addChild(node);
    });
    // The parameter dialog's label switch, one call per anomaly group: the
    // group's second child holds the patches' labels.
    auto showLabels = [](void* object, bool on) {
        auto* group = static_cast<osg::Node*>(object) ? static_cast<osg::Node*>(object)->asGroup() : nullptr;
        osg::Node* labels = group && group->getNumChildren() > 1 ? group->getChild(1) : nullptr;
        // The node mask hides the labels without taking them out of the tree, so they can be
        // switched on again.
        if (labels)
            labels->setNodeMask(on ? ~0u : 0u);
    };
    t.setRow("ShowDiffLable", [showLabels](const std::string&, void* object) { showLabels(object, true); });
    t.setRow("HideDiffLable", [showLabels](const std::string&, void* object) { showLabels(object, false); });
    t.setRow("UpdataDiffNum", [](const std::string&, void* object) {
        auto* group = static_cast<osg::Group*>(object);
        // The first child holds the patches; when it is missing or is no group, the count printed
        // is 0.
        osg::Group* patches = group && group->getNumChildren() ? group->getChild(0)->asGroup() : nullptr;
        console()->Prompt("异常数：" + std::to_string(patches ? patches->getNumChildren() : 0));
    });
}

// The menu rows: the hub names that no tool button starts.
void addBuiltInMenus(HostUpcalls& t)
{
    // A row either starts a hub command by name or, with that name left empty, only pushes its
    // text.
    auto cmd = [&t](const char* menu, const char* label, const char* hubName, const char* text = "") {
        HostUpcalls::MenuRow r;
        r.menu = QString::fromUtf8(menu);
        r.label = QString::fromUtf8(label);
        r.hubName = hubName;
        r.text = text;
        t.addMenuRow(r);
    };
    // Pipe network analyses
    HostUpcalls::MenuRow opacity;
    // The row has a prompt, so the number typed is put behind its text: "Opacity:50" if the preset
    // is kept.
    opacity.menu = QStringLiteral("管线分析");
    opacity.label = QStringLiteral("地表透明度…");
    opacity.text = "Opacity:";
    opacity.prompt = QStringLiteral("不透明度（%）");
    opacity.promptValue = 50;
    t.addMenuRow(opacity);
    cmd("管线分析", "创建隧道", "创建隧道");
    cmd("管线分析", "删除隧道", "", "删除隧道");
    cmd("管线分析", "测试开挖", "测试开挖");
    cmd("管线分析", "沿线开挖", "沿线开挖");
    cmd("管线分析", "删除沿线开挖", "", "删除沿线开挖");
    cmd("管线分析", "区域开挖", "区域开挖");
    cmd("管线分析", "删除区域开挖", "", "删除区域开挖");
    cmd("管线分析", "横断面", "横断面");
    cmd("管线分析", "地下浏览", "地下浏览");
    cmd("管线分析", "地上浏览", "地上浏览");
    cmd("管线分析", "高亮显示", "高亮显示");
    cmd("管线分析", "管线图层管理", "管线图层管理");
    cmd("管线分析", "显示流向", "显示流向");
    cmd("管线分析", "取消流向", "取消流向");
    // Building demolition by area and the visibility tool's view choice
    cmd("场景分析", "拆除现状", "拆除现状");
    cmd("场景分析", "按范围拆除现状", "按范围拆除现状");
    cmd("场景分析", "按规划条件拆除现状", "按规划条件拆除现状");
    cmd("场景分析", "通视：从起点观察", "", "ViewFromOne:");
    cmd("场景分析", "通视：从终点观察", "", "ViewFromTwo:");
}

} // namespace

// The table is passed as *this because instance() is still constructing it and must not be entered
// again. The handlers may call instance(), since they run only later.
HostUpcalls::HostUpcalls() : m_asker(askWithDialog)
{
    addBuiltInRows(*this);
    addBuiltInMenus(*this);
}

HostUpcalls& HostUpcalls::instance()
{
    static HostUpcalls table;
    return table;
}

// Static, so it can be handed over as a plain function pointer. Null strings become empty ones,
// and whether the request was served is not passed back.
void HostUpcalls::hubCallback(const char* command, const char* argument, void* object)
{
    instance().answer(command ? command : "", argument ? argument : "", object);
}

// The last handler set for a name wins, so a built-in row can be replaced.
void HostUpcalls::setRow(const std::string& command, Handler handler)
{
    m_rows[command] = std::move(handler);
}

bool HostUpcalls::hasRow(const std::string& command) const
{
    return m_rows.count(command) != 0;
}

// A row here goes before the embedded globe's own handling. True means that someone serves the
// request, not that the work succeeded; false comes only with the warning.
bool HostUpcalls::answer(const std::string& command, const std::string& argument, void* object)
{
    const auto it = m_rows.find(command);
    if (it == m_rows.end()) {
        if (embeddedGlobeServes(command))
            return true;  // the embedded globe's own callback serves it
        console()->Warning("主程序不处理的请求：" + command);
        return false;
    }
    // A copy: the row may replace itself.
    const Handler handler = it->second;
    handler(argument, object);
    return true;
}

// Returns the previous asker so that the caller can put it back. An empty one brings the dialog
// back, which keeps m_asker callable for ask().
HostUpcalls::Asker HostUpcalls::setAsker(Asker asker)
{
    Asker previous = std::move(m_asker);
    m_asker = asker ? std::move(asker) : Asker(askWithDialog);
    return previous;
}

bool HostUpcalls::ask(const QString& title, QList<Field>& fields)
{
    return m_asker(title, fields);
}

void HostUpcalls::later(std::function<void()> work)
{
    // Without an application there is no event loop to wait for, so the work runs at once, inside
    // the caller.
    QObject* app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    // With the application as context the work runs in its thread, whichever thread asked, and is
    // dropped if the application goes first.
    QTimer::singleShot(0, app, std::move(work));
}

void HostUpcalls::buildMenus(QMenuBar* bar) const
{
    std::map<QString, QMenu*> menus;
    for (const MenuRow& row : m_menuRows) {
        // A reference to the map's slot, null the first time a menu name appears. Menus thus stand
        // in the bar in the order of their first rows, not in the map's sorted order.
        QMenu*& menu = menus[row.menu];
        if (!menu) {
            menu = bar->addMenu(row.menu);
            menu->setObjectName("hub:" + row.menu);
        }
        QAction* action = menu->addAction(row.label);
        // The action outlives this loop, and the row list may grow and move its rows, so the
        // lambda keeps a copy.
        const MenuRow copy = row;
        QObject::connect(action, &QAction::triggered, [copy] { HostUpcalls::instance().runMenuRow(copy); });
    }
    // Runs after the loop so that the file actions follow the pipe menu's own rows.
    addPipeFileActions(menus.count(QStringLiteral("管线分析")) ? menus[QStringLiteral("管线分析")] : nullptr);
}

void HostUpcalls::runMenuRow(const MenuRow& row)
{
    std::string text = row.text;
    if (!row.prompt.isEmpty()) {
        QList<Field> f;
        Field one;
        one.label = row.prompt;
        one.value = row.promptValue;
        one.minimum = row.promptMinimum;
        one.maximum = row.promptMaximum;
        f << one;
        // Cancelling leaves before anything is sent, so neither the hub command nor the text goes
        // out.
        if (!ask(row.label, f))
            return;
        text += upcalltext::join({f[0].value});
    }
    // A row with both parts sends the hub command first and the text after it.
    if (!row.hubName.empty())
        e3d::SceneHubLink::Cmd(row.hubName);
    if (!text.empty())
        push(text);
}
