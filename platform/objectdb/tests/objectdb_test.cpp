// The object database on real files, read back with the sqlite3 command
// line tool (and iconv for the GBK attribute text).
#include <objectdb/DBManage.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <climits>

#include "testsupport.h"

using namespace DBManage;

namespace {

// Checks the object database manager against real files: records go in through the manager and
// come back both through it and through sqlite3 run as a command, so an encoding error that
// cancels out between the manager's own write and read still shows. The tests that need a manager
// take it from getDBManger(), open or create a file in a fresh directory, and call Close() before
// they end. The order matters, because updates and lookups work only while a database is open.
// Another test covers the narrowing of 64-bit ids and needs no file.
std::string shell(const QString& command)
{
    // sqlite3 ends its output with a newline and the expected strings have none, so the
    // comparisons rely on commandOutput dropping it.
    return suitetest::commandOutput(command).toStdString();
}

// The SQL stands in double quotes for the shell, so it can hold single-quoted SQL literals, but a
// double quote, dollar sign or backtick in it would be taken by the shell. The two-argument arg()
// fills both places at once, so a "%2" inside the path is not replaced.
QString sqlite(const QString& db, const QString& sql)
{
    return QString("sqlite3 -batch '%1' \"%2\"").arg(db, sql);
}

} // namespace

TEST(Objectdb, RecordsRoundTripAndTheAttributeIsGbkInTheFile)
{
    const QString db = QDir(suitetest::freshDir("objectdb")).filePath("model.db");
    SQLiteDBManager* m = getDBManger();
    ASSERT_TRUE(m->CreateSQLiteDBFile(db.toStdString())) << m->lastError();

    osg::ref_ptr<EnterProperty> e = new EnterProperty();
    e->m_ID = 3;
    e->m_Name = "楼房";
    // The ids refer to each other: record 3 names tile 10 as its root, and tile 10 and object 17
    // below both carry 3 as their m_EnterID.
    e->m_RootTileID = 10;
    e->m_Type = 1;
    ASSERT_TRUE(m->EnterUpdateInfo(e.get())) << m->lastError();
    osg::ref_ptr<QuadTreeProperty> q = new QuadTreeProperty();
    q->m_ID = 10;
    q->m_EnterID = 3;
    q->m_Center = "116.5,39.5,0";
    q->m_Width = 2;
    q->m_Height = 1;
    q->m_Range = 5000;
    q->m_ChildIDs = "11,12";
    ASSERT_TRUE(m->QuadTreeUpdateInfo(q.get())) << m->lastError();

    osg::ref_ptr<ShowObjProperty> o = new ShowObjProperty();
    o->m_ID = 17;
    o->m_EnterID = 3;
    o->m_Name = "a'); DROP TABLE ShowObjProperty; --"; // stays a value
    o->m_Visible = 0;
    o->m_Attribute = "<模型 文件名=\"楼_crude.osgt\"><Pt3d x=\"1\" y=\"2\" z=\"3\">平移</Pt3d></模型>";
    o->m_Radius = 20;
    o->m_X = 116.25;
    o->m_Y = 39.75;
    o->m_Z = 12.5;
    o->m_LodType = 1;
    ASSERT_TRUE(m->ShowObjUpdateInfo(o.get())) << m->lastError();

    // read back through the manager
    ASSERT_TRUE(m->ReadEnterProperty());
    ASSERT_EQ(m->m_EnterPropertyVec.size(), 1u);
    EXPECT_EQ(m->m_EnterPropertyVec[0]->m_Name, "楼房");
    EXPECT_EQ(m->m_EnterPropertyVec[0]->m_RootTileID, 10);
    EXPECT_EQ(m->EnterQueryInfo(3)->m_Type, 1);
    // An id that was not stored gives null, not an empty record.
    EXPECT_EQ(m->EnterQueryInfo(4), nullptr);
    osg::ref_ptr<QuadTreeProperty> q2 = m->QuadTreeQueryInfo(10);
    ASSERT_NE(q2, nullptr);
    EXPECT_EQ(q2->m_Center, "116.5,39.5,0");
    EXPECT_EQ(q2->m_ChildIDs, "11,12");
    EXPECT_DOUBLE_EQ(q2->m_Range, 5000);
    osg::ref_ptr<ShowObjProperty> o2 = m->ShowObjQueryInfo(17);
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(o2->m_Name, o->m_Name);
    EXPECT_EQ(o2->m_Attribute, o->m_Attribute);
    EXPECT_EQ(o2->m_Visible, 0);
    EXPECT_DOUBLE_EQ(o2->m_Z, 12.5);
    EXPECT_EQ(o2->m_LodType, 1);

    // and with the command line tools: the table survived the name, the
    // attribute is GBK bytes that iconv turns back into the text
    EXPECT_EQ(shell(sqlite(db, "SELECT count(*) FROM ShowObjProperty")), "1");
    // Position 1 is "<", so the four bytes from position 2 are the two characters 模型, C4A3 and
    // D0CD in GBK. Text left in UTF-8 would start with E6A8A1 instead.
    EXPECT_EQ(shell(sqlite(db, "SELECT hex(substr(Attribute, 2, 4)) FROM ShowObjProperty WHERE ID = 17")), "C4A3D0CD");
    EXPECT_EQ(shell(sqlite(db, "SELECT Attribute FROM ShowObjProperty WHERE ID = 17") + " | iconv -f GBK -t UTF-8"),
              o->m_Attribute);
    EXPECT_EQ(shell(sqlite(db, "SELECT Name FROM EnterProperty")), "楼房");

    // replacing under the same id, deleting
    o->m_Z = 99;
    ASSERT_TRUE(m->ShowObjUpdateInfo(o.get()));
    // A count of 1 shows that the second update replaced row 17 instead of adding a row. With a
    // single row, the bare Z beside count(*) can come from that row only, and sqlite3 prints the
    // real number 99 as 99.0.
    EXPECT_EQ(shell(sqlite(db, "SELECT count(*), Z FROM ShowObjProperty")), "1|99.0");
    EXPECT_TRUE(m->ShowObjDelInfo(17));
    // The row is already gone, so deleting it again reports failure, and the error text must name
    // the id.
    EXPECT_FALSE(m->ShowObjDelInfo(17));
    EXPECT_NE(m->lastError().find("17"), std::string::npos);
    EXPECT_EQ(m->ShowObjQueryInfo(17), nullptr);
    m->Close();
    EXPECT_FALSE(m->ShowObjUpdateInfo(o.get()));
    EXPECT_EQ(m->lastError(), "no object database is open");
}

TEST(Objectdb, OpeningRefusesWhatIsNotAnObjectDatabase)
{
    const QString dir = suitetest::freshDir("objectdb-open");
    SQLiteDBManager* m = getDBManger();
    const QString missing = QDir(dir).filePath("missing.db");
    EXPECT_FALSE(m->ReadSQLiteDBFile(missing.toStdString()));
    EXPECT_FALSE(QFile::exists(missing)); // reading never makes an empty file
    EXPECT_FALSE(m->isOpen());

    const QString other = QDir(dir).filePath("other.db");
    // This is a valid SQLite file with an unrelated table, so the refusal has to come from looking
    // at the schema, not from a failed open.
    shell(sqlite(other, "CREATE TABLE t (a)"));
    EXPECT_FALSE(m->ReadSQLiteDBFile(other.toStdString()));
    EXPECT_NE(m->lastError().find("not an object database"), std::string::npos) << m->lastError();

    // SQLite reads a file's header at first access, not when it opens the file, so plain text is
    // noticed only if ReadSQLiteDBFile really queries it.
    const QString text = QDir(dir).filePath("text.db");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not sqlite at all, just some words in a file\n");
    f.close();
    EXPECT_FALSE(m->ReadSQLiteDBFile(text.toStdString()));
    EXPECT_EQ(m->EnterQueryInfo(1), nullptr);

    // a file made by the tool with the schema opens; "\" separators too
    const QString made = QDir(dir).filePath("made.db");
    ASSERT_TRUE(m->CreateSQLiteDBFile(made.toStdString()));
    m->Close();
    // On a POSIX system a backslash is an ordinary file name character, so this opens only if the
    // manager turns the separators back.
    EXPECT_TRUE(m->ReadSQLiteDBFile(QString(made).replace('/', '\\').toStdString())) << m->lastError();
    m->Close();
}

TEST(Objectdb, IdsBeyondThirtyTwoBitsAreRefused)
{
    // The limits of int pass and their neighbours fail; the LL suffix makes the sums 64-bit, as
    // INT_MAX + 1 would overflow int. 1LL << 32 has 32 zero low bits, so a plain cast would turn
    // it into the acceptable id 0.
    const std::pair<long long, bool> cases[] = {{0, true},        {17, true},           {INT_MAX, true},
                                                {INT_MIN, true},  {INT_MAX + 1LL, false}, {INT_MIN - 1LL, false},
                                                {1LL << 32, false}};
    for (const auto& c : cases) {
        // The value -5 is in none of the cases, so finding it afterwards proves that a refused id
        // leaves the output untouched.
        int out = -5;
        EXPECT_EQ(toObjectId(c.first, out), c.second) << c.first;
        if (c.second)
            EXPECT_EQ(out, c.first);
        else
            EXPECT_EQ(out, -5);
    }
}

TEST(Objectdb, AnObjectIsFoundByItsWholeName)
{
    const QString db = QDir(suitetest::freshDir("objectdb-name")).filePath("names.db");
    SQLiteDBManager* m = getDBManger();
    ASSERT_TRUE(m->CreateSQLiteDBFile(db.toStdString())) << m->lastError();
    // stored by another writer, as a project's object database comes
    shell(sqlite(db, "INSERT INTO ShowObjProperty (ID, EnterID, Name, Radius, X, Y, Z, LodType) VALUES "
                     "(9, 1, '教学楼', 12.5, 116.25, 39.5, 30, 0), (4, 1, '教学楼', 1, 0, 0, 0, 1), "
                     "(5, 1, 'Hall', 2, 0, 0, 0, 0), (6, 1, 'a''b', 3, 0, 0, 0, 0)"));

    struct Case
    {
        std::string name;
        int id; // 0: none
    };
    // Row 9 was inserted before row 4, so returning the first one inserted would fail the first
    // case. The others rule out ignoring case, trimming, matching a prefix and treating "%" as a
    // LIKE wildcard; a'b is the name written as 'a''b' in the SQL.
    const Case cases[] = {{"教学楼", 4}, // two bear it: the lower id
                          {"Hall", 5},  {"hall", 0}, {"Hall ", 0}, {"Ha", 0}, {"a'b", 6}, {"", 0}, {"%", 0}};
    for (const Case& c : cases) {
        osg::ref_ptr<ShowObjProperty> o = m->ShowObjQueryInfoByName(c.name);
        if (c.id == 0) {
            EXPECT_EQ(o, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->m_ID, c.id) << c.name;
        EXPECT_EQ(o->m_Name, c.name);
    }
    // With row 4 gone the same name must lead to row 9, and the radius 12.5 (row 4 had 1) shows
    // that the whole record is the other one.
    ASSERT_TRUE(m->ShowObjDelInfo(4));
    osg::ref_ptr<ShowObjProperty> o = m->ShowObjQueryInfoByName("教学楼");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_ID, 9);
    EXPECT_DOUBLE_EQ(o->m_Radius, 12.5);
    EXPECT_DOUBLE_EQ(o->m_X, 116.25);
    EXPECT_DOUBLE_EQ(o->m_Z, 30);
    m->Close();
    // Null also means that no row matched, so lastError() is what tells a closed database apart.
    EXPECT_EQ(m->ShowObjQueryInfoByName("Hall"), nullptr);
    EXPECT_EQ(m->lastError(), "no object database is open");
}
