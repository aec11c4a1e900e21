// Map templates against MariaDB: the row of "t1" holds the layout's values,
// its thumbnail is 400 x 400, reading it back gives the same layout, and
// deleting removes the row and both pictures; unsafe names and unasked
// replacements are refused.
#include "TemplateStore.h"

#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

using namespace chartroom;

// One server serves the tests below; what keeps them apart is the database that SetUp creates
// anew.
LocalMariaDb* const g_db = LocalMariaDb::environment();

namespace {

// Gives each test an empty database with the schema loaded, an open connection to it and a folder
// holding the map picture cut.png.
class TemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // take the server, schema and connection as given.
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        m_name = LocalMariaDb::databaseFor();
        // A database left by an earlier run would make the CREATE below fail, so it is dropped
        // first.
        g_db->query("DROP DATABASE IF EXISTS `" + m_name + "`");
        bool ok = false;
        // The character set has to hold the Chinese titles and legend names that the tests write
        // and read back.
        g_db->query("CREATE DATABASE `" + m_name + "` DEFAULT CHARSET utf8mb4", &ok);
        ASSERT_TRUE(ok);
        QFile schema(suitetest::sourceDir() + "/scripts/schema/maps.sql");
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        QString error;
        g_db->query(QString::fromUtf8(schema.readAll()), &ok, &error, m_name);
        ASSERT_TRUE(ok) << error.toStdString();
        // A named connection leaves Qt's default one alone, and TearDown needs the same name to
        // remove it.
        m_db = QSqlDatabase::addDatabase("QMYSQL", "templates");
        m_db.setHostName(g_db->host());
        m_db.setPort(g_db->port());
        m_db.setUserName(g_db->adminUser());
        m_db.setPassword(g_db->adminPassword());
        m_db.setDatabaseName(m_name);
        ASSERT_TRUE(m_db.open()) << m_db.lastError().text().toStdString();
        // The store's base folder. Template pictures end up in its mapModel subfolder, while
        // cut.png lies directly in it as the source.
        m_base = suitetest::freshDir("templates");
        QImage map(320, 240, QImage::Format_RGB32);
        map.fill(qRgb(10, 120, 200));
        ASSERT_TRUE(map.save(m_base + "/cut.png"));
    }
    void TearDown() override
    {
        // The handle is replaced by an empty one first, because Qt warns when a connection is
        // removed while a QSqlDatabase still refers to it. The stores are locals of the test
        // bodies and are gone by now.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("templates");
    }
    // The layout to be saved, built afresh on each call, so a test can change its own copy and
    // still compare with the original values.
    MoudelInfo layout() const
    {
        MoudelInfo m;
        m.rectW = QRect(10, 20, 620, 540);
        m.rectN = QRect(60, 70, 520, 440);
        m.mapPath = "captureMapCut.png";
        m.mapPos = QPointF(160, 120);
        m.titleText = "北京 专题";
        m.titleFont = QFont("simSun", 16, 8);
        // The fraction is deliberate: it shows that the position is cut to 10 when stored, not
        // rounded to 11.
        m.titlePos = QPointF(10.7, 70);
        m.northPath = ":/Chartroom/images/North1.png";
        m.northPos = QPointF(530, 70);
        // Two entries each for codes and names, because the lists are stored as one comma-joined
        // text: "1,30" and "建筑,树木".
        m.legendColor = {1, 30};
        m.legendName = {"建筑", "树木"};
        m.legendSize = QSize(20, 10);
        m.legendPos = QPointF(65, 355);
        m.legendFont = QFont("simSun", 8, 8);
        m.legendClassFont = QFont("simSun", 9, 50);
        m.scaleStyle = 3;
        m.scalePos = QPointF(280, 410);
        m.scaleOffY = 25;
        m.scaleLength = 8125.5;
        m.scaleLine = 25;
        m.scaleBiaozhu = "米";
        m.graticuleStyle = 2;
        m.graticuleLatInterval = 0.05;
        m.graticuleLonInterval = 0.1;
        return m;
    }

    QString m_name, m_base;
    QSqlDatabase m_db;
};

} // namespace

TEST_F(TemplateTest, SaveReadBackAndDelete)
{
    TemplateStore store(m_db, m_base);
    QImage page(800, 600, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QString why;
    // The two eastings differ and have fractions that binary numbers hold exactly, so swapped
    // columns or lost decimals would show.
    const TemplateExtras extras{320, 240, 446000.25, 420000.5};
    ASSERT_TRUE(store.save("t1", layout(), extras, page, m_base + "/cut.png", false, &why)) << why.toStdString();

    // Read through the test server's own query and not through the store, so an error that saving
    // and loading share cannot hide. Columns arrive separated by tabs.
    const QStringList row = g_db->query(
        "SELECT moudelName,moudelImagePath,mapPath,titleText,titlePosX,titlePosY,legendColor,legendName,"
        "rectWposx,rectWposy,rectWwidth,rectWheight,scaleLength,scaleStyle,graticuleStyle,graticuleLatInterval,"
        "scaleWidth,scaleCurrentPointx FROM moudel", nullptr, nullptr, m_name);
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].split('\t'),
              (QStringList{"t1", "mapModel/t1.png", "mapModel/t1map.png", "北京 专题", "10", "70", "1,30", "建筑,树木",
                           "10", "20", "620", "540", "8125.5", "3", "2", "0.05", "320", "446000.25"}));
    // The 800 x 600 page becomes a square thumbnail, so its proportions are not kept; the map
    // picture keeps its 320 x 240.
    EXPECT_EQ(QImage(m_base + "/mapModel/t1.png").size(), QSize(400, 400));
    EXPECT_EQ(QImage(m_base + "/mapModel/t1map.png").size(), QSize(320, 240));

    MoudelInfo back;
    TemplateExtras backExtras;
    QString picture;
    ASSERT_TRUE(store.load("t1", &back, &backExtras, &picture, &why)) << why.toStdString();
    const MoudelInfo m = layout();
    EXPECT_EQ(back.titlePos, QPointF(10, 70));  // stored as whole pixels
    EXPECT_EQ(back.titleText, m.titleText);
    EXPECT_EQ(back.titleFont.family(), "simSun");
    EXPECT_EQ(back.titleFont.pointSize(), 16);
    EXPECT_EQ(back.legendColor, m.legendColor);
    EXPECT_EQ(back.legendName, m.legendName);
    EXPECT_EQ(back.rectW, m.rectW);
    EXPECT_EQ(back.rectN, m.rectN);
    EXPECT_EQ(back.scaleBiaozhu, m.scaleBiaozhu);
    EXPECT_DOUBLE_EQ(back.scaleLength, m.scaleLength);
    EXPECT_EQ(back.graticuleStyle, 2);
    EXPECT_DOUBLE_EQ(back.graticuleLonInterval, 0.1);
    EXPECT_EQ(backExtras.mapWidth, 320);
    EXPECT_DOUBLE_EQ(backExtras.lastEasting, 420000.5);
    // The row holds the path relative to the base folder, while load hands it over with the base
    // folder in front.
    EXPECT_EQ(picture, m_base + "/mapModel/t1map.png");

    // Removal has to clear three things, the row and both pictures, after which loading the same
    // name fails.
    ASSERT_TRUE(store.remove("t1", &why)) << why.toStdString();
    EXPECT_EQ(g_db->query("SELECT COUNT(*) FROM moudel", nullptr, nullptr, m_name), QStringList{"0"});
    EXPECT_FALSE(QFile::exists(m_base + "/mapModel/t1.png"));
    EXPECT_FALSE(QFile::exists(m_base + "/mapModel/t1map.png"));
    EXPECT_FALSE(store.load("t1", &back, &backExtras, &picture, &why));
}

// A stored row whose map frame reaches beyond what a rectangle holds is
// refused with a message; the caller's layout is left as it was.
TEST_F(TemplateTest, FrameBeyondRangeIsRefused)
{
    TemplateStore store(m_db, m_base);
    QImage page(100, 100, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QString why;
    ASSERT_TRUE(store.save("t1", layout(), {}, page, m_base + "/cut.png", false, &why)) << why.toStdString();
    // The first case adds two negatives to about -4.18 billion, below the lowest 32-bit value. The
    // second gives 2147483000 + 1000 = 2147484000, just above the highest, 2147483647. Each number
    // fits its column by itself; it is the far edge that does not fit.
    for (const char* change : {"rectWposx=-2088533117, rectWwidth=-2088533117", "rectNposy=2147483000, rectNheight=1000"}) {
        bool ok = false;
        // Changed directly in the table, so that load meets values which did not pass through
        // save.
        g_db->query(QString("UPDATE moudel SET %1").arg(change), &ok, nullptr, m_name);
        ASSERT_TRUE(ok) << change;
        MoudelInfo back;
        // A marker to show that load checks the row before it writes to the caller's layout.
        back.titleText = "kept";
        TemplateExtras extras;
        QString picture;
        EXPECT_FALSE(store.load("t1", &back, &extras, &picture, &why)) << change;
        EXPECT_TRUE(why.contains("模板数据已损坏")) << why.toStdString();
        EXPECT_EQ(back.titleText, "kept");
        // Puts back the values of layout(), so that the second case is refused for its own change
        // and not for the first one's.
        g_db->query("UPDATE moudel SET rectWposx=10, rectWwidth=620, rectNposy=70, rectNheight=440", &ok, nullptr, m_name);
    }
}

TEST_F(TemplateTest, UnsafeNamesAndUnaskedReplacementsAreRefused)
{
    TemplateStore store(m_db, m_base);
    QImage page(100, 100, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QString why;
    // Replacing is allowed in these calls, so the refusal can come from nothing but the name.
    for (const char* bad : {"../x", "a/b", "", ".."}) {
        EXPECT_FALSE(store.save(QString::fromUtf8(bad), layout(), {}, page, m_base + "/cut.png", true, &why)) << bad;
        EXPECT_FALSE(why.isEmpty());
    }
    // Taken literally, "../x" would lead out of mapModel into the base folder, so that is where
    // stray pictures are looked for.
    EXPECT_FALSE(QFile::exists(m_base + "/x.png"));
    EXPECT_FALSE(QFile::exists(m_base + "/xmap.png"));
    EXPECT_EQ(g_db->query("SELECT COUNT(*) FROM moudel", nullptr, nullptr, m_name), QStringList{"0"});

    ASSERT_TRUE(store.save("t1", layout(), {}, page, m_base + "/cut.png", false, &why)) << why.toStdString();
    MoudelInfo other = layout();
    other.titleText = "second";
    // The same name with replacing not allowed: the stored template has to stay, and the message
    // says that it exists.
    EXPECT_FALSE(store.save("t1", other, {}, page, m_base + "/cut.png", false, &why));
    EXPECT_TRUE(why.contains("模板已存在")) << why.toStdString();
    ASSERT_TRUE(store.save("t1", other, {}, page, m_base + "/cut.png", true, &why)) << why.toStdString();
    // A single title in the answer shows that the row was replaced and no second one added.
    EXPECT_EQ(g_db->query("SELECT titleText FROM moudel", nullptr, nullptr, m_name), QStringList{"second"});

    // A missing map picture: nothing written.
    EXPECT_FALSE(store.save("t2", layout(), {}, page, m_base + "/none.png", false, &why));
    EXPECT_FALSE(QFile::exists(m_base + "/mapModel/t2.png"));
    // The failed save of "t2" must not leave a row either, so the list still holds "t1" alone.
    EXPECT_EQ(store.names(&why), QStringList{"t1"});
}
