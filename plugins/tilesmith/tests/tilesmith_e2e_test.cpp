// Tilesmith in the real globehost: the entry's eight tools (four panel
// switches and the opacity slider in the tool bar instead of buttons, the
// slicer, TMS to MBTiles and MBTiles to TMS as buttons in that order), the
// station panel hidden and shown again by two clicks, the globe's imagery
// faded by the slider, and the "tmsToMbtiles" dialog opened by its hot key.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

namespace {

// The picture of an area of the window.
QImage area(Globehost& host, const QRect& rect)
{
    return host.screenshot().copy(rect);
}

// Runs xdotool; its answer, trimmed, goes to `out`.
bool runXdotool(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start("xdotool", args);
    const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

QString xdotool(const QStringList& args)
{
    QString out;
    runXdotool(args, &out);
    return out;
}

// The size of a window.
QSize windowSize(const QString& id)
{
    const QString shell = xdotool({"getwindowgeometry", "--shell", id});
    return QSize(shell.section("WIDTH=", 1).section('\n', 0, 0).toInt(),
                 shell.section("HEIGHT=", 1).section('\n', 0, 0).toInt());
}

// A visible window of the host titled `title` (a dialog, smaller than the
// main window), waited for up to `timeoutMs`.
QString windowNamed(Globehost& host, const QString& title, int timeoutMs = 20000)
{
    QString id;
    suitetest::waitUntil(
        [&] {
            const QStringList ids = xdotool({"search", "--onlyvisible", "--pid",
                                             QString::number(host.process().processId()), "--name", "^" + title + "$"})
                                        .split('\n', Qt::SkipEmptyParts);
            for (const QString& candidate : ids)
                if (windowSize(candidate).width() < 1000)
                    id = candidate;
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

} // namespace

TEST(TilesmithEndToEnd, PanelSwitchesAndOpacitySlider)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Tilesmith"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F8", "602 p_CMD_CTMSTOMBTILES");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1400, 720))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：已加载插件 libTilesmith.so")) << host.output().toStdString();

    // The switches' cyan texts, the layer switch's own cyan, the slider's caption.
    const QRect cyan = host.waitForColour(qRgb(23, 210, 235), 20);
    ASSERT_FALSE(cyan.isEmpty()) << host.why().toStdString();
    EXPECT_FALSE(host.waitForColour(qRgb(13, 212, 235), 10).isEmpty());
    const QRect caption = host.waitForColour(qRgb(10, 231, 252), 10);
    ASSERT_FALSE(caption.isEmpty());
    // Slicer and the two converters are buttons with pictures of their own,
    // TMS to MBTiles before MBTiles to TMS: eight tools in all.
    QStringList captions;
    QList<QRect> buttons;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libTilesmith.so") {
            captions << b.text;
            buttons << b.rect;
        }
    ASSERT_EQ(captions, (QStringList{"管线切片", "tmsToMbtiles", "mbtilesToTms"})) << host.why().toStdString();
    EXPECT_LT(buttons[0].right(), buttons[1].left()) << "the slicer first";
    EXPECT_LT(buttons[1].right(), buttons[2].left());
    const QImage shot = host.screenshot("buttons");
    EXPECT_FALSE(globehosttest::samePicture(shot, buttons[0], buttons[1]));
    EXPECT_FALSE(globehosttest::samePicture(shot, buttons[1], buttons[2]));

    // "站点面板", the right-most of the three cyan switches: its panel (a
    // dock on the left) goes, and comes back on the second click.
    const QRect docks(0, 100, 270, 360);
    const QImage before = area(host, docks);
    const QPoint station(cyan.right() - 20, cyan.center().y());
    ASSERT_TRUE(host.click(station));
    QImage hidden;
    ASSERT_TRUE(suitetest::waitUntil([&] { hidden = area(host, docks); return hidden != before; }, 10000))
        << "the station panel did not go";
    ASSERT_TRUE(host.click(station));
    ASSERT_TRUE(suitetest::waitUntil([&] { return area(host, docks) != hidden; }, 10000))
        << "the station panel did not come back";

    // The slider's handle (at 100, the right end) dragged to the left end:
    // the globe's blue imagery fades into the grey behind it.
    const QRect view = host.waitForColour(qRgb(0, 0, 255), 2000);
    ASSERT_FALSE(view.isEmpty()) << "no blue globe drawn";
    const QPoint middle = view.center();
    const QPoint handle(caption.right() - 6, caption.top() - 22);
    QProcess drag;
    drag.start("xdotool", {"mousemove", "--window", host.window(), QString::number(handle.x()), QString::number(handle.y()),
                           "mousedown", "1", "mousemove", "--window", host.window(), QString::number(handle.x() - 120),
                           QString::number(handle.y()), "mouseup", "1"});
    ASSERT_TRUE(drag.waitForFinished(10000));
    const QImage faded = host.waitForScreen([&](const QImage& i) { return qBlue(i.pixel(middle)) < 200; }, 10000);
    host.screenshot("faded");
    ASSERT_FALSE(faded.isNull()) << "the imagery did not fade";
    EXPECT_GT(qRed(faded.pixel(middle)), 100) << "the grey behind shows through";

    // "602" by its hot key: the conversion dialog opens. Escape ends it and
    // a Ctrl+Q typed right behind it arrives while the dialog's own event
    // loop is still winding down: the program must end cleanly all the same
    // (the tool running the dialog is not destroyed under its own call).
    ASSERT_TRUE(host.key("F8"));
    const QString dialog = windowNamed(host, "TMS转换MBTILES");
    ASSERT_FALSE(dialog.isEmpty()) << "no conversion dialog";
    // On a loaded machine the keys can arrive before the program has moved
    // its keyboard focus to the dialog, and are lost: they are typed again
    // while the dialog stays. A Ctrl+Q lost after the dialog has gone is
    // typed again into the main window. Either way the program must end
    // cleanly.
    const auto shown = [&] {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(host.process().processId()), "--name",
                        "^TMS转换MBTILES$"}).contains(dialog);
    };
    for (int attempt = 0; attempt < 5 && host.running() && shown(); ++attempt) {
        ASSERT_TRUE(runXdotool({"key", "Escape", "ctrl+q"}));
        suitetest::waitUntil([&] { return !host.running() || !shown(); }, 5000);
    }
    ASSERT_FALSE(host.running() && shown()) << "the dialog did not take Escape";
    if (!host.waitForExit(15000) && host.running())
        EXPECT_TRUE(host.quit()) << host.why().toStdString();
    EXPECT_FALSE(host.running()) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.process().exitStatus() == QProcess::NormalExit && host.process().exitCode() == 0)
        << host.output().toStdString();
}
