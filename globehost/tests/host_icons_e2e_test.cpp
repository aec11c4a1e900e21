// globehost with every tool plug-in of the build, started as the README
// starts it (the demo data, the build's plug-in folder), as a new user meets
// it: each plug-in loads, each tool button on the screen shows a drawn
// picture (not a blank, not a one-colour square), and buttons with the same
// caption from different plug-ins tell in their tool tips whose they are.
// The buttons' places come from the read-only test plug-in TestToolbars;
// their pictures are read from a screenshot.
#include "demodata.h"
#include "globehostharness.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

namespace {

struct Button
{
    QString module;
    QRect rect;  // on the screen
    QString text;
    QString toolTip;
    bool enabled = true;
};

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Whether a pixel is the button's text over its face: a shade between the
// face and black (the text's colour), as the text's smoothed edges are.
bool textShade(QRgb pixel, QRgb face)
{
    const double k = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) /
                     double(std::max(1, qRed(face) + qGreen(face) + qBlue(face)));
    return std::abs(qRed(pixel) - k * qRed(face)) < 16 && std::abs(qGreen(pixel) - k * qGreen(face)) < 16 &&
           std::abs(qBlue(pixel) - k * qBlue(face)) < 16;
}

// What a button's picture shows: the 32 x 32 icon stands centred at the top
// of the button, its text under it (a button without an icon has its text
// in the middle). A pixel belongs to the picture where it differs from the
// button's face in the same row (the face's shade changes from row to row
// only) and is no shade of the text. The picture passes with at least two
// colours far apart, each on a good share of it. A disabled button shows
// its picture in greys: there the top of the button must hold a picture.
QString judgePicture(const QImage& shot, const QRect& button, bool enabled)
{
    const int left = button.x() + (button.width() - 32) / 2;
    const int top = button.y() + 3;
    QVector<QRgb> drawn;
    int topRows = 0;
    for (int y = top; y < top + 36; ++y) {
        const QRgb face = shot.pixel(button.x() + 4, y);
        for (int x = left; x < left + 32; ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (distance(pixel, face) <= 40)
                continue;
            topRows += y < top + 16;
            if (!textShade(pixel, face))
                drawn.push_back(pixel);
        }
    }
    if (!enabled)
        return topRows >= 40 ? QString() : QStringLiteral("no picture (disabled)");
    if (drawn.size() < 60)
        return QStringLiteral("no picture (%1 drawn pixels)").arg(drawn.size());
    // Colours that cover at least 15 pixels (within a small tolerance).
    QVector<QRgb> main;
    for (QRgb colour : drawn) {
        bool known = false;
        for (QRgb m : main)
            known = known || distance(m, colour) <= 60;
        if (known)
            continue;
        int near = 0;
        for (QRgb other : drawn)
            near += distance(other, colour) <= 30;
        if (near >= 15)
            main.push_back(colour);
    }
    if (main.size() < 2)
        return QStringLiteral("a one-colour picture");
    return QString();
}

} // namespace

class HostIcons : public ::testing::TestWithParam<QSize>
{};

TEST_P(HostIcons, EveryPlugInLoadsAndEveryButtonShowsADrawnPicture)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    if (screen->size().width() < GetParam().width() || screen->size().height() < GetParam().height())
        GTEST_SKIP() << "the display is smaller than " << GetParam().width() << " x " << GetParam().height();
    const QString folder = QFileInfo(globehosttest::pluginFile("Helpdesk")).absolutePath();
    ASSERT_FALSE(folder.isEmpty());
    const QStringList modules = QDir(folder).entryList({"lib*.so"}, QDir::Files, QDir::Name);
    ASSERT_GE(modules.size(), 17) << folder.toStdString();
    QStringList plugins;
    for (const QString& module : modules)
        plugins << QDir(folder).filePath(module);
    plugins << QDir(folder).filePath("../toolbarplugins/libTestToolbars.so");

    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins(plugins)) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F9", "994 toolbar_report");
    ASSERT_TRUE(host.start(GetParam())) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪", 120000)) << host.output().toStdString();
    // Each module loads; those with an entry have tool buttons (below).
    QStringList withEntry;
    for (const QString& module : modules) {
        if (host.hasLine("提示：已加载插件 " + module))
            withEntry << module;
        else
            EXPECT_TRUE(host.hasLine("提示：已加载 " + module + "（没有 Create）")) << module.toStdString();
    }

    ASSERT_TRUE(host.key("F9")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("按钮 完")) << host.output().toStdString();
    QList<Button> buttons;
    for (const QString& line : host.lines()) {
        if (!line.startsWith("按钮 ") || line == "按钮 完")
            continue;
        const QStringList parts = line.split('\t');
        const QStringList head = parts.value(0).split(' ');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        ASSERT_EQ(head.size(), 7) << line.toStdString();
        buttons.push_back({head[1], QRect(head[2].toInt(), head[3].toInt(), head[4].toInt(), head[5].toInt()),
                           parts[1], parts[2], head[6] == "开"});
    }

    // Every plug-in has its buttons on the screen.
    QSet<QString> withButtons;
    for (const Button& b : buttons)
        withButtons.insert(b.module);
    for (const QString& module : withEntry)
        EXPECT_TRUE(withButtons.contains(module)) << module.toStdString() << " shows no tool button";

    const QRect window = host.windowRect();
    const QImage shot = host.screenshot(QStringLiteral("toolbars-%1").arg(GetParam().width()));
    ASSERT_FALSE(shot.isNull());
    for (const Button& b : buttons) {
        const QRect inShot = b.rect.translated(-window.topLeft());
        if (!shot.rect().contains(inShot)) {
            ADD_FAILURE() << b.module.toStdString() << " " << b.text.toStdString() << ": off the window";
            continue;
        }
        const QString fault = judgePicture(shot, inShot, b.enabled);
        EXPECT_TRUE(fault.isEmpty()) << b.module.toStdString() << " " << b.text.toStdString() << ": "
                                     << fault.toStdString();
    }

    // The same caption from two plug-ins: the tool tips say whose each is.
    QMap<QString, QList<Button>> byCaption;
    for (const Button& b : buttons)
        byCaption[b.text].push_back(b);
    for (const auto& same : byCaption) {
        QSet<QString> owners, tips;
        for (const Button& b : same) {
            owners.insert(b.module);
            tips.insert(b.toolTip);
        }
        if (owners.size() < 2)
            continue;
        EXPECT_EQ(tips.size(), same.size()) << same.first().text.toStdString() << ": the tool tips do not tell them apart";
        for (const Button& b : same)
            EXPECT_NE(b.toolTip, b.text) << b.module.toStdString() << " " << b.text.toStdString();
    }
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// The larger screen where the display has room for it.
INSTANTIATE_TEST_SUITE_P(Screens, HostIcons, ::testing::Values(QSize(1600, 900), QSize(1920, 1080)));
