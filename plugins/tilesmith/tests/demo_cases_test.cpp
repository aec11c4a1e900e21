// The demonstration-case commands: each sets its tip, releases its button
// and hands the desktop its case folder (a URL handler stands in for the
// desktop), whether or not the folder exists.
#include "DemoCases.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// An object with a slot, because setUrlHandler calls its receiver by method name through the
// meta-object system. Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class Desktop : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST(DemoCases, EachOpensItsFolderSetsItsTipAndReleasesItsButton)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // One of the four case folders is made and three stay missing, so the same loop covers both
    // situations.
    ASSERT_TRUE(QDir().mkpath("案例演示/不动产"));
    Desktop desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");

    struct Case { std::shared_ptr<CaseDisplay> tool; const char *tip, *folder; };
    const Case cases[] = {
        {std::make_shared<CairportDisplay>(), "机场净空案例：机场净空信息的自动提取、查询、管理和统计", "案例演示/机场净空"},
        {std::make_shared<CbuildingDisplay>(), "不动产案例：房屋信息查询和统计", "案例演示/不动产"},
        {std::make_shared<CgroundChangeDisplay>(), "变形监测案例：多期地形数据的变形监测、查询和统计", "案例演示/变形监测"},
        {std::make_shared<CpipeLineDisplay>(), "地下管线案例：地下管线的管理和应急", "案例演示/地下管线"},
    };
    for (const Case& c : cases) {
        QSignalSpy tips(c.tool.get(), &e3d::ICommand::statbarTip);
        QSignalSpy runs(c.tool.get(), &e3d::ICommand::isrun);
        desktop.opened.clear();
        c.tool->Active();
        ASSERT_EQ(tips.size(), 1) << c.folder;
        EXPECT_EQ(tips[0][0].toString(), c.tip);
        ASSERT_EQ(runs.size(), 1) << c.folder;
        EXPECT_FALSE(runs[0][0].toBool());
        ASSERT_EQ(desktop.opened.size(), 1) << c.folder;
        // The tools name their folders relative to the working directory, so the absolute path
        // matches because the test made the temporary directory current.
        EXPECT_EQ(desktop.opened[0].toLocalFile(), QDir(dir.path()).filePath(c.folder));
    }
    // The handler and the working directory belong to the whole process, so both are put back for
    // the tests that run after this one.
    QDesktopServices::unsetUrlHandler("file");
    QDir::setCurrent(old);
}

#include "demo_cases_test.moc"
