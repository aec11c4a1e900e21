// The station database: the delivered file as the script makes it, the
// login check against salted hashes, the raw functions, the Qt SQL path with
// its per-thread connections, and the protection of stored secrets.
#include "skylookhub/cmyserver.h"
#include "hubfixture.h"
#include "hubsettings.h"
#include "skylookhub/secretbox.h"
#include "skylookhub/sqldriver.h"
#include "skylookhub/stationdb.h"
#include "hostconditions.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Each test gets its own station database in a folder named after the test, so tests may change or
// empty tables freely.
class DbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SecretBox::setKeyFile(suitetest::tempBase() + "/keys/secret.key");
        dir = suitetest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(hubtest::makeStationDb(dir));
        server = new CMyServer;
        // openLocalDb gives 0 on success, the reverse of openLocalDatabase, which gives 1.
        ASSERT_EQ(server->openLocalDb(dir), 0);
        db = server->getLocalDb();
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override { delete server; }

    QString dir;
    CMyServer* server = nullptr;
    sqlite3* db = nullptr;
};

TEST_F(DbTest, ScriptMakesTheNineTablesAndTheSingleRows)
{
    sqlDriver* sql = server->getSqlDriver();
    ASSERT_NE(sql, nullptr);
    // Sorting by name gives a fixed order for the comparison below; without it SQLite may return
    // the tables in any order.
    const SqlResultMap tables =
        sql->execSql("select name from sqlite_master where type = 'table' order by name;");
    ASSERT_EQ(tables.value("result").toString(), "success");
    QStringList names;
    for (const QVariant& row : tables.value("data").toList())
        names << row.toMap().value("name").toString();
    EXPECT_EQ(names, QStringList({"CAMERA_CHANNEL_INFO_T", "CAMERA_IMAGEREGISTRATION_T", "CAMERA_INFO_T",
                                  "CAMERA_LOCAL_INFO_T", "CAMERA_OUTPUT_T", "CUSTOMINDEX_INFO_T",
                                  "HIGHT_INFO_T", "LOCAL_INFO_T", "USER_INFO_T"}));

    // The buffers start with "x" so that the empty NetIP shows it was really written.
    char local[16] = "x", net[16] = "x";
    int port = 0, filePort = 0, mediaPort = 0;
    ASSERT_EQ(load_local_info(db, local, net, &port, &filePort, &mediaPort), 1);
    EXPECT_STREQ(local, "127.0.0.1");
    EXPECT_STREQ(net, "");
    EXPECT_EQ(port, 9300);
    EXPECT_EQ(filePort, 9301);
    EXPECT_EQ(mediaPort, 9302);

    char path[256] = {}, myName[256] = {};
    // Starting at -1 tells a value that was read as 0 from one that was never filled in.
    int saveRule = -1, nameRule = -1, analysis = -1, autoUp = -1;
    ASSERT_EQ(getSaveInfo(db, path, &saveRule, &nameRule, myName, &analysis, &autoUp), 1);
    EXPECT_EQ(QString(path), QDir(dir).absoluteFilePath("pictures"));
    EXPECT_EQ(analysis, 0);
    EXPECT_EQ(autoUp, 0);

    const SqlResultMap cams = sql->execSql("select * from CAMERA_INFO_T;");
    const SqlResultMap columns = sql->execSql("select count(*) from pragma_table_info('CAMERA_INFO_T');");
    EXPECT_EQ(cams.value("data").toList().size(), 0);
    EXPECT_EQ(columns.value("data").toList().first().toMap().value("count(*)").toInt(), 26);
}

TEST_F(DbTest, LoginComparesSaltedHashes)
{
    char name[256] = {};
    int power = -1;
    EXPECT_EQ(check_user_login(db, "admin", "first Pass 1", name, &power), 0);
    EXPECT_STREQ(name, "Administrator");
    EXPECT_EQ(power, 0);

    struct Case { const char* id; const char* pw; };
    // Each pair fails for its own reason: the password's case, the ID's case, an empty password,
    // an unknown ID, and quotes that would alter the query if they were pasted into the SQL
    // instead of bound.
    for (const Case& c : {Case{"admin", "first pass 1"}, Case{"Admin", "first Pass 1"},
                          Case{"admin", ""}, Case{"nobody", "first Pass 1"},
                          Case{"admin' OR '1'='1", "x' OR '1'='1"}}) {
        EXPECT_EQ(check_user_login(db, c.id, c.pw, name, &power), 1) << c.id << " / " << c.pw;
    }

    // The stored value is a salted hash, never the password; salts differ per user.
    const SqlResultMap row = server->getSqlDriver()->execSql("select UserPW from USER_INFO_T where UserID = ?;",
                                                             {"admin"});
    const QString stored = row.value("data").toList().first().toMap().value("UserPW").toString();
    EXPECT_FALSE(stored.contains("first Pass 1"));
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$"));
    // The same password gets different salts, so the two texts differ while both verify, each with
    // the salt packed inside it.
    const QString a = hashPassword("same"), b = hashPassword("same");
    EXPECT_NE(a, b);
    EXPECT_TRUE(verifyPassword("same", a));
    EXPECT_TRUE(verifyPassword("same", b));
    // A clear password in the column has one part instead of four, so it is refused even when it
    // equals the one typed.
    EXPECT_FALSE(verifyPassword("same", "same"));
}

TEST_F(DbTest, UserRowsThroughTheRawFunctions)
{
    // 300 bytes exceed the 256-byte name buffer of check_user_login; copyText keeps 255 and the
    // terminator.
    const QByteArray longName(300, 'n');
    const QByteArray hash = hashPassword("duty pw").toUtf8();
    ASSERT_EQ(insertUserInfo(db, "duty1", longName.constData(), hash.constData(), 1, "remark"), 0);
    EXPECT_TRUE(isUserIdExist(db, "duty1"));
    EXPECT_FALSE(isUserIdExist(db, "DUTY1"));
    EXPECT_EQ(insertUserInfo(db, "duty1", "again", hash.constData(), 1, ""), 1); // unique ID

    char name[256] = {};
    int power = -1;
    ASSERT_EQ(check_user_login(db, "duty1", "duty pw", name, &power), 0);
    EXPECT_EQ(strlen(name), 255u);
    EXPECT_EQ(power, 1);

    const QByteArray hash2 = hashPassword("new pw").toUtf8();
    ASSERT_EQ(updateUserInfo(db, "duty1", "Duty", hash2.constData(), 0, ""), 0);
    EXPECT_EQ(check_user_login(db, "duty1", "duty pw", name, &power), 1);
    EXPECT_EQ(check_user_login(db, "duty1", "new pw", name, &power), 0);
    EXPECT_STREQ(name, "Duty");

    // One known and one unknown ID: the unknown one matches no row and doesn't turn the result
    // into 1.
    ASSERT_EQ(deleteUserInfo(db, {"duty1", "nobody"}), 0);
    EXPECT_FALSE(isUserIdExist(db, "duty1"));
    EXPECT_TRUE(isUserIdExist(db, "admin"));
}

TEST_F(DbTest, SettingsRowsAreUpdatedAndEmptyTablesLeaveOutputsAlone)
{
    ASSERT_EQ(updateLocalInfo(db, "10.0.0.5", "1.2.3.4", 7000, 7001, 7002), 0);
    ASSERT_EQ(updateHightInfo(db, "2024-01-01 01:02:00", "2024-01-01 03:04:00", 1, 0, "/data/pics", 0, 1,
                              "mine", 1, 1), 0);
    // Changes the path alone: further down the path is the new one while MyName still holds the
    // value from updateHightInfo.
    ASSERT_EQ(updateSavePath(db, "/data/other"), 0);
    EXPECT_EQ(server->getClearTimeInDB(), "2024-01-01 01:02:00");
    EXPECT_EQ(server->getRebootTimeInDB(), "2024-01-01 03:04:00");
    EXPECT_EQ(server->getIsClearInDB(), 1);
    EXPECT_EQ(server->getIsRebootInDB(), 0);
    char path[256] = {}, myName[256] = {};
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(getSaveInfo(db, path, &a, &b, myName, &c, &d), 1);
    EXPECT_STREQ(path, "/data/other");
    EXPECT_STREQ(myName, "mine");

    ASSERT_TRUE(rawExec(db, "delete from LOCAL_INFO_T;"));
    // With no row load_local_info returns before it copies anything, so these values must survive
    // the call.
    char local[16] = "keep", net[16] = "keep";
    int port = 42;
    EXPECT_EQ(load_local_info(db, local, net, &port, &a, &b), 0);
    EXPECT_STREQ(local, "keep");
    EXPECT_EQ(port, 42);
}

TEST_F(DbTest, ExecSqlResultMaps)
{
    sqlDriver* sql = server->getSqlDriver();
    EXPECT_TRUE(sql->isOpen());
    // A query without hits is a success with an empty list, whereas a statement that fails gives
    // an empty map, without even a "result" key. Callers have to tell these apart.
    SqlResultMap r = sql->execSql("select * from USER_INFO_T where UserID = ?;", {"nobody"});
    EXPECT_EQ(r.value("result").toString(), "success");
    EXPECT_TRUE(r.value("data").toList().isEmpty());

    EXPECT_TRUE(sql->execSql("selec nothing from;").isEmpty());
    EXPECT_FALSE(sql->execCommand("update NO_TABLE set a = 1;"));

    r = sql->execSql("select count(*) from USER_INFO_T;");
    EXPECT_EQ(r.value("data").toList().first().toMap().value("count(*)").toInt(), 1);

    // Bound values stay values.
    const QString evil = "x'); drop table USER_INFO_T; --";
    // Pasted into SQL, the text would close the string and the bracket and start a second
    // statement. Bound, it is stored and read back character for character, and countCameraInDB
    // has to take it as a plain value too.
    EXPECT_TRUE(sql->execCommand("insert into CAMERA_OUTPUT_T (CamSN, OutputPath, RunTag) values (?, ?, ?);",
                                 {evil, "/p", "1"}));
    r = sql->execSql("select CamSN from CAMERA_OUTPUT_T;");
    EXPECT_EQ(r.value("data").toList().first().toMap().value("CamSN").toString(), evil);
    EXPECT_EQ(server->countCameraInDB(evil), 0);
}

// A QSqlDatabase connection may only be used in the thread that created it, so the driver has to
// hand out a different connection per thread.
TEST_F(DbTest, EachThreadGetsItsOwnConnection)
{
    sqlDriver* sql = server->getSqlDriver();
    const QString mine = sql->database().connectionName();
    QString theirs;
    int rows = -1;
    QThread* t = QThread::create([&] {
        theirs = sql->database().connectionName();
        rows = sql->execSql("select * from USER_INFO_T;").value("data").toList().size();
    });
    t->start();
    t->wait();
    delete t;
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(QSqlDatabase::contains(theirs)); // gone with its thread
}

TEST(DbOpen, HubMadeOnAStartUpThreadIsUsableFromTheApplicationThread)
{
    SecretBox::setKeyFile(suitetest::tempBase() + "/keys/secret.key");
    const QString dir = suitetest::freshDir("startup-thread");
    ASSERT_TRUE(hubtest::makeStationDb(dir));
    CMyServer* server = nullptr;
    int opened = -1;
    QThread* t = QThread::create([&] {
        server = new CMyServer;
        opened = server->openLocalDb(dir);
    });
    t->start();
    t->wait();
    delete t;
    ASSERT_EQ(opened, 0);
    // A QObject belongs to the thread that made it, and once that thread has ended its queued
    // calls and timers would not run. So the server must have moved to the application's thread by
    // now.
    EXPECT_EQ(server->thread(), QCoreApplication::instance()->thread());
    ASSERT_NE(server->getSqlDriver(), nullptr);
    // As a child the driver moves along with the server and is deleted by it.
    EXPECT_EQ(server->getSqlDriver()->parent(), server);
    EXPECT_EQ(server->getSqlDriver()->execSql("select * from USER_INFO_T;").value("data").toList().size(), 1);
    char name[256] = {};
    int power = -1;
    EXPECT_EQ(check_user_login(server->getLocalDb(), "admin", "first Pass 1", name, &power), 0);
    delete server;
}

TEST(DbOpen, HubSettingsComeFromTheBaseFolder)
{
    SecretBox::setKeyFile(suitetest::tempBase() + "/keys/secret.key");
    const QString dir = suitetest::freshDir("hub-settings");
    ASSERT_TRUE(hubtest::makeStationDb(dir));
    EXPECT_EQ(HubSettings::current().cameraPassword, "lensbx3958");
    {
        // Lives in its own block because the QSettings destructor writes the file, and that has to
        // happen before openLocalDb reads it. Despite its extension the file is INI text.
        QSettings s(dir + "/config.dll", QSettings::IniFormat);
        s.setValue("HUB_CONFIG/cameraUser", "ftp");
        // Stored in protected form; the clear text expected below shows that loading undoes it,
        // using the key file set above.
        s.setValue("HUB_CONFIG/cameraPassword", SecretBox::protect("site password"));
    }
    CMyServer server;
    ASSERT_EQ(server.openLocalDb(dir), 0);
    EXPECT_EQ(HubSettings::current().cameraUser, "ftp");
    EXPECT_EQ(HubSettings::current().cameraPassword, "site password");
    EXPECT_EQ(HubSettings::current().sqlPassword, "493817");
    // current() is shared by the whole process, so the defaults are put back for the tests that
    // follow.
    HubSettings::current() = HubSettings();
}

TEST(DbOpen, MissingFileOrNoTablesIsAnErrorAndNothingIsCreated)
{
    const QString dir = suitetest::freshDir("open-missing");
    {
        CMyServer server;
        EXPECT_EQ(server.openLocalDb(dir), 1);
        EXPECT_EQ(server.getLocalDb(), nullptr);
        EXPECT_EQ(server.getSqlDriver(), nullptr);
    }
    EXPECT_FALSE(QFile::exists(dir + "/VXQData.db"));

    // SQLite accepts a file of zero bytes as a database without tables, so it takes a query on a
    // real table to notice that this one is unusable.
    QFile empty(dir + "/VXQData.db");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    CMyServer server;
    EXPECT_EQ(server.openLocalDb(dir), 1);
    EXPECT_EQ(server.getLocalDb(), nullptr);
    char name[256] = {};
    int power = 0;
    EXPECT_EQ(check_user_login(server.getLocalDb(), "admin", "x", name, &power), 1);
    EXPECT_EQ(server.load_camera_info(), -1);

    sqlDriver sql;
    sql.setDatabaseFile(dir + "/nothere/VXQData.db");
    EXPECT_EQ(sql.connectDB(), -1);
    EXPECT_FALSE(QFile::exists(dir + "/nothere/VXQData.db"));
}

TEST(DbScript, RefusesToOverwriteAndChecksItsInput)
{
    const QString dir = suitetest::freshDir("script");
    ASSERT_TRUE(hubtest::makeStationDb(dir));
    // The lambda's file closes when it returns, so this test holds no handle on the database
    // during the second run.
    const QByteArray before = [&] { QFile f(dir + "/VXQData.db"); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_FALSE(hubtest::makeStationDb(dir));
    QFile f(dir + "/VXQData.db");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    hubtest::DbOptions bad;
    bad.userId = "ad min";
    EXPECT_FALSE(hubtest::makeStationDb(suitetest::freshDir("script-bad"), bad));
    // Back to the default options, so that the empty password is the only thing wrong in the
    // second run.
    bad = {};
    bad.password.clear();
    EXPECT_FALSE(hubtest::makeStationDb(suitetest::freshDir("script-nopw"), bad));
}

// On a terminal the script asks twice and never echoes; its usage text is
// its comment block only.
TEST(DbScript, TerminalPasswordIsAskedTwiceWithoutEcho)
{
    // The Python driver below gives the script a real terminal, since a pipe has no echo to switch
    // off, and removes the password variable so that the script has to ask. It answers when the
    // output ends in a colon, but first waits up to 500 × 0.01 s = 5 s for echo to go off; an
    // answer sent sooner could be echoed and fail the test wrongly.
    const QString script = suitetest::sourceDir() + "/scripts/make-station-db.sh";
    // Runs the script on a pseudo-terminal, answering each prompt; prints what the terminal showed.
    const char* driver =
        "import os, pty, sys, termios, time\n"
        "pid, fd = pty.fork()\n"
        "if pid == 0:\n"
        "    os.environ.pop('SKYLOOK_ADMIN_PASSWORD', None)\n"
        "    os.execvp('bash', ['bash', sys.argv[1], '--port', '1', '--file-port', '2', sys.argv[2], 'admin'])\n"
        "seen = b''\n"
        "answers = [a.encode() + b'\\n' for a in sys.argv[3:]]\n"
        "while True:\n"
        "    try:\n"
        "        chunk = os.read(fd, 1024)\n"
        "    except OSError:\n"
        "        break\n"
        "    if not chunk:\n"
        "        break\n"
        "    seen += chunk\n"
        "    if answers and seen.rstrip().endswith(b':'):\n"
        "        # A person types after the prompt has turned echo off; wait for that too.\n"
        "        for _ in range(500):\n"
        "            if not termios.tcgetattr(fd)[3] & termios.ECHO:\n"
        "                break\n"
        "            time.sleep(0.01)\n"
        "        os.write(fd, answers.pop(0))\n"
        "_, status = os.waitpid(pid, 0)\n"
        "sys.stdout.write(seen.decode(errors='replace'))\n"
        "sys.exit(os.waitstatus_to_exitcode(status))\n";
    // With -c, Python's argv[0] is "-c", so the script is argv[1], the folder argv[2] and the
    // answers start at argv[3]. The exit code is the script's own, passed on by the driver.
    auto runOnTerminal = [&](const QString& dir, const QStringList& answers, QString* shown) {
        QProcess p;
        p.start(suitetest::python(), QStringList{"-c", driver, script, dir} + answers);
        p.waitForFinished(60000);
        *shown = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };
    QString shown;
    const QString same = suitetest::freshDir("script-tty");
    EXPECT_EQ(runOnTerminal(same, {"S3cret-pw", "S3cret-pw"}, &shown), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Same password again:")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("S3cret-pw")) << "echoed: " << shown.toStdString();
    EXPECT_TRUE(QFile::exists(same + "/VXQData.db"));

    const QString differ = suitetest::freshDir("script-tty-differ");
    EXPECT_NE(runOnTerminal(differ, {"S3cret-pw", "other-pw"}, &shown), 0);
    EXPECT_TRUE(shown.contains("differ")) << shown.toStdString();
    EXPECT_FALSE(QFile::exists(differ + "/VXQData.db"));

    QProcess usage;
    usage.start("bash", {script});
    usage.waitForFinished(10000);
    const QString text = QString::fromUtf8(usage.readAllStandardError());
    EXPECT_EQ(usage.exitCode(), 2);
    EXPECT_TRUE(text.contains("An existing database is never overwritten.")) << text.toStdString();
    // These two checks catch a usage text that takes in more than the comment block, such as the
    // shebang before it or a shell command after it.
    EXPECT_FALSE(text.contains("set -")) << text.toStdString();
    EXPECT_FALSE(text.contains("#!/bin/bash"));
}

TEST(SecretBoxTest, ProtectsPerKeyFile)
{
    const QString keys = suitetest::freshDir("secret-keys");
    SecretBox::setKeyFile(keys + "/a/secret.key");
    const QString p = SecretBox::protect("lensbx3958");
    EXPECT_TRUE(SecretBox::isProtected(p));
    EXPECT_FALSE(p.contains("lensbx3958"));
    EXPECT_NE(p, SecretBox::protect("lensbx3958")); // fresh nonce
    bool ok = false;
    EXPECT_EQ(SecretBox::unprotect(p, &ok), "lensbx3958");
    EXPECT_TRUE(ok);
    // Read and write for the owner alone; Qt reports the same rights again as User when the owner
    // runs the program.
    EXPECT_EQ(QFile::permissions(keys + "/a/secret.key"),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(SecretBox::unprotect("plain text", &ok), "plain text"); // a clear value is read as such
    EXPECT_TRUE(ok);

    // Another path means another key: unprotect must then give an empty string and false, not
    // garbage.
    SecretBox::setKeyFile(keys + "/b/secret.key"); // another user
    EXPECT_EQ(SecretBox::unprotect(p, &ok), QString());
    EXPECT_FALSE(ok);
    QString damaged = p;
    // Swaps one character for one that surely differs: 'A' becomes 'B', anything else becomes 'A'.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    // Back to the right key, so that the damage is the only reason left to fail.
    SecretBox::setKeyFile(keys + "/a/secret.key");
    EXPECT_EQ(SecretBox::unprotect(damaged, &ok), QString());
    EXPECT_FALSE(ok);
}

} // namespace

TEST(SecretBoxTest, NoKeyOnAFullDisk)
{
    suitetest::SmallDisk disk(suitetest::freshDir("secret-full").toStdString(), 64 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << "no small file system to fill: " << disk.why();
    const QString root = QString::fromStdString(disk.path());
    // Made before the disk is filled, as there might be no room for a folder afterwards.
    QDir().mkpath(root + "/keys");
    ASSERT_TRUE(disk.fill());
    SecretBox::setKeyFile(root + "/keys/secret.key");
    EXPECT_TRUE(SecretBox::protect("a secret").isEmpty()) << "nothing protected with a key that is not stored";
    EXPECT_FALSE(QFile::exists(root + "/keys/secret.key"));
    // Hidden files count too, so a temporary file whose name starts with a dot would be noticed.
    EXPECT_TRUE(QDir(root + "/keys").entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The path points into a disk made for this test alone, so it is cleared for the rest of the
    // process.
    SecretBox::setKeyFile(QString());
}
