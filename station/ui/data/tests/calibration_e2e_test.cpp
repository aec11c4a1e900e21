// The calibration board page in the real program: Skylook runs as its own
// process under the test's X server; the operator logs in, opens the data
// settings, presses "计算" of the grey-board panel, picks the four band
// images in the file dialog, outlines the board on each band with the mouse
// and presses "处理". Input is real X input (xdotool). Where to click is
// taken from the same widgets laid out in this process at the same size
// (never mapped, so every click reaches the program).
#include "boardfixture.h"
#include "imagewidget.h"
#include "mainwidget.h"
#include "mainwindow.h"
#include "pages.h"
#include "public.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using suitetest::waitUntil;

namespace {

const char kPassword[] = "Tr1al-pass";

QString xdo(const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start("xdotool", args);
    const bool done = p.waitForFinished(30000) && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString windowNamed(const QString& name)
{
    return xdo({"search", "--sync", "--onlyvisible", "--name", name}).split('\n').first();
}

QSize windowSize(const QString& id)
{
    const QString g = xdo({"getwindowgeometry", "--shell", id});
    return QSize(QRegularExpression("WIDTH=(\\d+)").match(g).captured(1).toInt(),
                 QRegularExpression("HEIGHT=(\\d+)").match(g).captured(1).toInt());
}

bool clickAt(const QString& id, QPoint p, int button = 1)
{
    bool ok = false;
    xdo({"mousemove", "--sync", "--window", id, QString::number(p.x()), QString::number(p.y()), "click",
         QString::number(button)}, &ok);
    return ok;
}

QPoint centreIn(QWidget* w, QWidget* top) { return w->mapTo(top, w->rect().center()); }

class Program
{
public:
    explicit Program(const QString& base) : m_base(base) {}
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKYLOOK_HOME", m_base);
        env.insert("SKYLOOK_AUTO_ANSWER", "1");
        env.insert("HOME", m_base + "/home");
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/Skylook", QStringList());
    }
    QString log() const
    {
        const QStringList logs = QDir(m_base + "/Log").entryList({"*.log"});
        QFile f(m_base + "/Log/" + logs.value(0));
        return !logs.isEmpty() && f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool logHas(const QString& text, int ms = 30000) const
    {
        return waitUntil([&] { return log().contains(text); }, ms);
    }
    QProcess process;

private:
    QString m_base;
};

} // namespace

TEST(CalibrationEndToEnd, BoardRadiancesOfFourBandsFromTheWindow)
{
    const QString base = suitetest::freshDir("e2e");
    const QString bands = base + "/board";
    ASSERT_TRUE(boardfixture::makeBands(bands));
    const QStringList paths = boardfixture::bandPaths(bands);
    qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
                        QString::number(suitetest::freePort()), "--file-port", QString::number(suitetest::freePort()),
                        "--media-port", QString::number(suitetest::freePort()), base, "admin"});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0);
    qunsetenv("SKYLOOK_ADMIN_PASSWORD");

    Program skylook(base);
    skylook.start();
    ASSERT_TRUE(skylook.process.waitForStarted(10000));
    const QString login = windowNamed(QStringLiteral("平台登录"));
    ASSERT_FALSE(login.isEmpty());
    xdo({"windowfocus", "--sync", login});
    ASSERT_TRUE(clickAt(login, {218, 211}));
    xdo({"type", "--delay", "20", kPassword});
    xdo({"key", "Return"});
    ASSERT_TRUE(skylook.logHas("login success:")) << skylook.log().toStdString();

    // The main window: the widest visible window of the program.
    QString mainId;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& id : xdo({"search", "--onlyvisible", "--class", "Skylook"}).split('\n'))
            if (windowSize(id).width() > windowSize(mainId).width())
                mainId = id;
        return windowSize(mainId).width() > 600;
    }, 20000));

    // The same window in this process, at the same size, says where things are.
    Public::shared()->m_pServer = nullptr;
    MainWindow probe;
    probe.setAttribute(Qt::WA_DontShowOnScreen);
    probe.resize(windowSize(mainId));
    probe.show();
    probe.slotOnDataManagementTab();
    QApplication::processEvents();
    auto* compute = probe.dataSetPage()->findChild<QToolButton*>("toolButton_13");
    ASSERT_TRUE(compute && compute->isVisible());
    ASSERT_TRUE(clickAt(mainId, centreIn(probe.toolButton("toolButton_Data"), &probe)));
    ASSERT_TRUE(clickAt(mainId, centreIn(compute, &probe)));

    // The calibration board page opens; "添加标定板影像" asks for the files.
    const QString pageId = windowNamed(QStringLiteral("相机波段配准"));
    ASSERT_FALSE(pageId.isEmpty()) << skylook.log().toStdString();
    mainWidget page;
    page.setAttribute(Qt::WA_DeleteOnClose, false);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(windowSize(pageId));
    page.show();
    page.addCalibrationFiles(paths);
    QApplication::processEvents();
    ASSERT_TRUE(clickAt(pageId, centreIn(page.findChild<QToolButton*>("toolButton_4"), &page)));
    const QString dialog = windowNamed(QStringLiteral("选择标定板影像"));
    ASSERT_FALSE(dialog.isEmpty());
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "5", "\"" + paths.join("\" \"") + "\""});
    xdo({"key", "Return"});
    ASSERT_TRUE(skylook.logHas("The hawk board are included:")) << skylook.log().toStdString();

    // Each band: its row brings its view into sight; four corners, then the right button.
    const QPointF corners[] = {{300, 300}, {800, 310}, {790, 1000}, {310, 990}};
    for (int k = 0; k < 4; ++k) {
        QTableWidget* table = page.table();
        const QRect row = table->visualItemRect(table->item(k, 0));
        ASSERT_TRUE(clickAt(pageId, table->viewport()->mapTo(&page, row.center())));
        table->setCurrentCell(k, 0);
        page.slotOnItemClicked(table->item(k, 0));
        QApplication::processEvents();
        MyQGraphicsView* view = page.imageView(k)->view();
        for (QPointF c : corners)
            ASSERT_TRUE(clickAt(pageId, view->viewport()->mapTo(&page, view->mapFromScene(c))));
        ASSERT_TRUE(clickAt(pageId, view->viewport()->mapTo(&page, view->mapFromScene(corners[0])), 3));
    }
    ASSERT_TRUE(clickAt(pageId, centreIn(page.findChild<QToolButton*>("toolButton_7"), &page)));

    // The page reported 500 for every band; with no camera chosen on the
    // data page, the window stores nothing and says why.
    EXPECT_TRUE(skylook.logHas("slotOnCameraRadiance>>> (500, 500, 500, 500)")) << skylook.log().toStdString();
    EXPECT_TRUE(skylook.logHas(QStringLiteral("请确认当前终端设备灰板文件有效性")));
    QProcess q;
    q.start("sqlite3", {base + "/VXQData.db", "select count(*) from CAMERA_INFO_T where Radiance1 >= 0;"});
    ASSERT_TRUE(q.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(q.readAllStandardOutput()).trimmed(), "0");

    skylook.process.terminate();
    EXPECT_TRUE(skylook.process.waitForFinished(20000));
}
