// Gizmo's clearance model form in globehost on the screen a user has: "371"
// opens it, choosing the airport and the runway fills the key-point table,
// and the table shows each column whole (the X, Y and Z of the key points
// with all their digits); a coordinate edited in the table and stored with
// 确定 keeps all its digits. The screen is saved as a picture.
#include "gizmoe2e.h"
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

using globehosttest::Globehost;
using gizmoe2e::xdotool;

QImage grabScreen(const QRect& rect = QRect())
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = rect.isEmpty() ? screen->geometry() : rect;
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

} // namespace

TEST(GizmoFormsE2E, KeyPointTableShowsWholeColumns)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("INSERT INTO pc_users (username, company) VALUES ('tester', '演示单位');"
             "INSERT INTO airport_info (NAME, LEVEL, TYPE, COMPANY) VALUES ('演示机场', '一级', '民用机场', '演示单位');"
             "INSERT INTO airstrip_info (NUMBER, LENGTH, WIDTH, AIRPORTNAME, COORSYSTEM, CENTER_LONGTITUDE1, "
             "CENTER_LATITUDE1, CENTER_HEIGHT1, CENTER_LONGTITUDE2, CENTER_LATITUDE2, CENTER_HEIGHT2, TRUE_NORTH) "
             "VALUES ('01', 3200, 45, '演示机场', '地理坐标系', 116.38, 39.9, 40, 116.415, 39.91, 42, '71');"
             "INSERT INTO airstrip_keypoints (NAME, AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z) VALUES "
             "('端点一', '演示机场', '01', 116.3800042, 39.9000017, 40.125), "
             "('跑道中点', '演示机场', '01', 116.3975031, 39.9050023, 41.375), "
             "('端点二', '演示机场', '01', 116.4150019, 39.9100008, 42.5)",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Gizmo"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "tester");
    host.set("hotkeys/F6", "371 p_JKMXZBJS");
    ASSERT_TRUE(host.start(QSize(900, 600))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The key points of 演示机场 01 fill the table.
    ASSERT_TRUE(host.key("F6"));
    const QString form = gizmoe2e::chooseRunway();
    ASSERT_FALSE(form.isEmpty()) << host.output().toStdString();
    suitetest::spin(1500);
    const QImage picture = grabScreen();
    const QString file = host.base + "/form.png";
    picture.save(file);
    std::fprintf(stderr, "screenshot: %s\n", qPrintable(file));

    // Every column fits: no horizontal scroll bar (the only white in the
    // table's body; its text is cyan on dark blue) below the header.
    const QRect at = gizmoe2e::windowGeometry(form);
    const QImage body = picture.copy(at.x() + 25, at.y() + 490, 415, 275);
    int white = 0;
    for (int y = 0; y < body.height(); ++y)
        for (int x = 0; x < body.width(); ++x) {
            const QRgb p = body.pixel(x, y);
            white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
        }
    EXPECT_EQ(white, 0) << file.toStdString();

    // The first key point's X edited with all its digits: a click on its
    // name, three columns to the right, F2, the number, Return; then 确定
    // stores the edit.
    auto clickAt = [&](const QPoint& p) {
        xdotool({"mousemove", "--sync", QString::number(at.x() + p.x()), QString::number(at.y() + p.y())});
        xdotool({"click", "1"});
    };
    clickAt({43, 503});
    xdotool({"key", "--window", form, "--delay", "100", "Right", "Right", "Right", "F2", "ctrl+a"});
    xdotool({"type", "--window", form, "--delay", "30", "116.3812345"});
    xdotool({"key", "--window", form, "Return"});
    suitetest::spin(300);
    clickAt({488, 541});
    QStringList x;
    EXPECT_TRUE(suitetest::waitUntil(
        [&] {
            x = db.query("SELECT X FROM airstrip_keypoints WHERE NAME = '端点一'");
            return x.value(x.size() - 1) == "116.3812345";
        },
        10000))
        << x.join('\n').toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
