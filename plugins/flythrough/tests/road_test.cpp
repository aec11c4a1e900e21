// The path file "road.xml" and the path store: a round trip keeps
// geocentric metres exactly, names are ordered by their GBK bytes, a file
// written elsewhere (GBK, "e+006", CR LF) reads, a damaged file gives a
// message and keeps what it held, renames onto a taken name are refused,
// a name the file cannot hold is not stored, and a file that would not
// read back as the store holds it is not written.
#include "CXPathManager.h"
#include "RoadFile.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace flythrough;

namespace {

// GBK bytes made by Python, not by the code under test.
QByteArray gbkOf(const QString& text)
{
    QProcess py;
    py.start(suitetest::python(), {"-c", "import sys;sys.stdout.buffer.write(sys.stdin.read().encode('gbk'))"});
    py.write(text.toUtf8());
    py.closeWriteChannel();
    py.waitForFinished(30000);
    return py.readAllStandardOutput();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

osg::ref_ptr<osg::Vec3dArray> pointsOf(std::initializer_list<osg::Vec3d> list)
{
    return new osg::Vec3dArray(list.begin(), list.end());
}

CXPathManager* freshStore(const QString& dir)
{
    CXPathManager* store = CXPathManager::Instance();
    store->reset();
    store->setFile(dir + "/road.xml");
    return store;
}

} // namespace

TEST(RoadFile, RoundTripKeepsGeocentricMetresAndGbkOrder)
{
    const QString dir = suitetest::freshDir("roundtrip");
    CXPathManager* store = freshStore(dir);
    EXPECT_TRUE(store->ReadPaths()); // no file: no paths
    EXPECT_TRUE(store->GetPaths().empty());
    const osg::Vec3d p(-2175436.2345678901, 4385209.1234567891, 4070142.9876543211);
    ASSERT_TRUE(store->AddPath("上海", pointsOf({p, p + osg::Vec3d(0.001, 0, 0)}).get()));
    ASSERT_TRUE(store->AddPath("北京", pointsOf({p}).get()));
    ASSERT_TRUE(store->AddPath("a&b<\"'>", pointsOf({}).get()));
    EXPECT_FALSE(store->AddPath("北京", pointsOf({osg::Vec3d()}).get())); // the stored points stay

    const QByteArray bytes = readFile(dir + "/road.xml");
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\r\n"));
    const int beijing = bytes.indexOf(gbkOf("北京")), shanghai = bytes.indexOf(gbkOf("上海"));
    ASSERT_GE(beijing, 0);
    ASSERT_GE(shanghai, 0);
    EXPECT_LT(beijing, shanghai); // B1B1 before C9CF, whatever the UTF-8 order
    EXPECT_TRUE(bytes.contains("a&amp;b&lt;&quot;&apos;&gt;"));
    EXPECT_TRUE(bytes.contains("<Points />\r\n"));

    PathMap back;
    QString why;
    ASSERT_TRUE(decodeRoadXml(bytes, back, &why)) << why.toStdString();
    ASSERT_EQ(back.size(), 2u); // a path without points is not read back
    EXPECT_EQ(back.begin()->first, "北京");
    ASSERT_EQ(back["北京"]->size(), 1u);
    EXPECT_EQ((*back["北京"])[0], p); // exactly, not to six digits
    EXPECT_EQ((*back["上海"])[1], p + osg::Vec3d(0.001, 0, 0));
    EXPECT_EQ(store->GetPaths().begin()->first, "a&b<\"'>"); // '<' 3C before GBK lead bytes
}

TEST(RoadFile, ForeignGbkFileWithExponentsAndCrLfReads)
{
    const QByteArray file = gbkOf(
        "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\r\n"
        "<Roads>\r\n"
        "    <RoadPath>\r\n"
        "        <PathName Name=\"长安街\" />\r\n"
        "        <Points>\r\n"
        "            <Point Point=\"-2.17544e+006 4.38521e+006 4.07014e+006 \" />\r\n"
        "            <Point Point=\"1 2 \" />\r\n"
        "            <Point />\r\n"
        "        </Points>\r\n"
        "    </RoadPath>\r\n"
        "    <RoadPath>\r\n"
        "        <PathName Name=\"长安街\" />\r\n"
        "        <Points><Point Point=\"9 9 9\" /></Points>\r\n"
        "    </RoadPath>\r\n"
        "    <RoadPath><PathName /><Points><Point Point=\"1 1 1\" /></Points></RoadPath>\r\n"
        "    <RoadPath><PathName Name=\"空\" /><Points /></RoadPath>\r\n"
        "    <RoadPath><PathName Name=\"\" /><Points><Point Point=\"3 3 3\" /></Points></RoadPath>\r\n"
        "</Roads>\r\n");
    PathMap paths;
    QString why;
    ASSERT_TRUE(decodeRoadXml(file, paths, &why)) << why.toStdString();
    ASSERT_EQ(paths.size(), 2u); // the first 长安街 and the empty name
    const osg::Vec3dArray& road = *paths["长安街"];
    ASSERT_EQ(road.size(), 2u);
    EXPECT_EQ(road[0], osg::Vec3d(-2175440.0, 4385210.0, 4070140.0));
    EXPECT_EQ(road[1], osg::Vec3d(1, 2, 0));
    EXPECT_EQ(paths.count(""), 1u);
}

TEST(RoadFile, DamagedFileIsReportedAndKept)
{
    const QString dir = suitetest::freshDir("damaged");
    const QByteArray whole = encodeRoadXml([] {
        PathMap m;
        m["甲"] = pointsOf({{1, 2, 3}});
        m["乙"] = pointsOf({{4, 5, 6}});
        return m;
    }());
    const QByteArray truncated = whole.left(whole.lastIndexOf("<RoadPath>") + 30);
    writeFile(dir + "/road.xml", truncated);
    CXPathManager* store = freshStore(dir);
    EXPECT_FALSE(store->ReadPaths());
    EXPECT_TRUE(store->readError().contains("road.xml")) << store->readError().toStdString();
    ASSERT_EQ(store->GetPaths().size(), 1u); // the path read before the damage
    EXPECT_FALSE(store->ReadPaths()); // read once per process
    ASSERT_TRUE(store->AddPath("丙", pointsOf({{7, 8, 9}}).get()));
    EXPECT_EQ(readFile(dir + "/road.xml.bak"), truncated); // nothing lost
    PathMap now;
    EXPECT_TRUE(decodeRoadXml(readFile(dir + "/road.xml"), now, nullptr));
    EXPECT_EQ(now.size(), 2u);

    // An empty file is no file.
    writeFile(dir + "/road.xml", "");
    store = freshStore(dir);
    EXPECT_TRUE(store->ReadPaths());
    EXPECT_TRUE(store->GetPaths().empty());
}

TEST(RoadFile, NamesAndRenames)
{
    struct Case
    {
        const char* name;
        bool ok;
    } cases[] = {{"北京", true}, {"road2", true}, {"", false}, {"a,b", false}, {"a b", false},
                 {"a\tb", false}, {"😀", false}, {"a\x01" "b", false}, {"a\x1f" "b", false},
                 {"a\xef\xbf\xbe", false}, {"a\xef\xbf\xbf", false}, {"a\xed\xa0\x80" "b", false},
                 {"a\xff" "b", false}, {"a&b<c>\"'", true}, {"&#1;]]>", true}, {"a\x7f" "b", true}};
    for (const Case& c : cases)
        EXPECT_EQ(validPathName(c.name, nullptr), c.ok) << c.name;
    QString why;
    EXPECT_FALSE(validPathName("a\x01" "b", &why));
    EXPECT_TRUE(why.contains("U+0001")) << why.toStdString();

    const QString dir = suitetest::freshDir("renames");
    CXPathManager* store = freshStore(dir);
    store->AddPath("a", pointsOf({{1, 1, 1}}).get());
    store->AddPath("b", pointsOf({{2, 2, 2}}).get());
    const QByteArray before = readFile(dir + "/road.xml");
    EXPECT_FALSE(store->RenamePath("a", "b")); // b would lose a's points
    EXPECT_FALSE(store->RenamePath("a", "x y"));
    EXPECT_FALSE(store->RenamePath("none", "c"));
    EXPECT_EQ(readFile(dir + "/road.xml"), before);
    EXPECT_EQ((*store->GetPaths()["b"])[0], osg::Vec3d(2, 2, 2));
    store->m_currentName = "a";
    EXPECT_TRUE(store->RenamePath("a", "c"));
    EXPECT_EQ(store->m_currentName, "c");
    EXPECT_EQ(store->GetPaths().count("a"), 0u);
    EXPECT_FALSE(store->RemovePath("a"));
    EXPECT_TRUE(store->RemovePath("c"));
    PathMap now;
    decodeRoadXml(readFile(dir + "/road.xml"), now, nullptr);
    EXPECT_EQ(now.size(), 1u);
}

// A name the file cannot hold is not stored, and nothing is written.
TEST(PathStore, ANameTheFileCannotHoldIsNotStored)
{
    const QString dir = suitetest::freshDir("unheld");
    CXPathManager* store = freshStore(dir);
    EXPECT_FALSE(store->AddPath("a\x01" "b", pointsOf({{1, 1, 1}}).get()));
    EXPECT_TRUE(store->GetPaths().empty());
    EXPECT_FALSE(QFile::exists(dir + "/road.xml"));
    ASSERT_TRUE(store->AddPath("a", pointsOf({{1, 1, 1}}).get()));
    const QByteArray before = readFile(dir + "/road.xml");
    EXPECT_FALSE(store->RenamePath("a", "a\x01" "b"));
    EXPECT_EQ(readFile(dir + "/road.xml"), before);
    EXPECT_EQ(store->GetPaths().count("a"), 1u);
}

// A file that would not read back as the store holds it is not written:
// a UTF-8 file from elsewhere names a path with a character GBK lacks; the
// store keeps the old file whole and says why, until that path is renamed.
TEST(PathStore, AFileThatWouldNotReadBackIsNotWritten)
{
    const QString dir = suitetest::freshDir("readback");
    const QByteArray utf8 = QString::fromUtf8(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Document>\n"
                                "<RoadPath><PathName Name=\"😀\" /><Points><Point Point=\"1 2 3 \" /></Points></RoadPath>\n"
                                "<RoadPath><PathName Name=\"甲\" /><Points><Point Point=\"4 5 6 \" /></Points></RoadPath>\n"
                                "</Document>\n")
                                .toUtf8();
    writeFile(dir + "/road.xml", utf8);
    CXPathManager* store = freshStore(dir);
    ASSERT_TRUE(store->ReadPaths());
    ASSERT_EQ(store->GetPaths().size(), 2u);
    EXPECT_TRUE(store->AddPath("乙", pointsOf({{7, 8, 9}}).get()));
    EXPECT_TRUE(store->writeError().contains("读回不符")) << store->writeError().toStdString();
    EXPECT_TRUE(store->writeError().contains("😀")) << store->writeError().toStdString();
    EXPECT_EQ(readFile(dir + "/road.xml"), utf8);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"road.xml"}); // no temporary file left
    EXPECT_EQ(store->GetPaths().size(), 3u); // still in memory

    ASSERT_TRUE(store->RenamePath("😀", "丙"));
    EXPECT_TRUE(store->writeError().isEmpty()) << store->writeError().toStdString();
    PathMap now;
    ASSERT_TRUE(decodeRoadXml(readFile(dir + "/road.xml"), now, nullptr));
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ((*now["丙"])[0], osg::Vec3d(1, 2, 3));
    EXPECT_EQ((*now["乙"])[0], osg::Vec3d(7, 8, 9));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"road.xml"});
}

TEST(PathStore, TheSavedCameraStaysWhileTheViewDropsIt)
{
    CXPathManager* store = freshStore(suitetest::freshDir("camera"));
    osg::observer_ptr<earth::Util::EarthManipulator> watch;
    {
        osg::ref_ptr<earth::Util::EarthManipulator> globe = new earth::Util::EarthManipulator();
        watch = globe;
        store->m_savedManipulator = globe.get(); // what the first flight keeps
    } // the view let it go (a flight's manipulator took its place)
    osg::ref_ptr<earth::Util::EarthManipulator> back;
    EXPECT_TRUE(watch.lock(back)); // still there for the restore
    store->reset();
}
