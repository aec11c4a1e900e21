// The host's settings and command line, its key mapping for the view, and
// the viewer's distance file taken from the data folder.
#include "hostconfig.h"
#include "qtosginput.h"
#include "testsupport.h"

#include <globe/CXViewer.h>

#include <osgGA/GUIEventAdapter>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace {

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test still runs
// on, already marked as failed. The file is closed when f goes out of scope, so its bytes are on
// disk before the caller reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Loads one settings file three times, to pin down which source wins: the command line over the
// file, and the environment over the file for the database password.
TEST(HostConfig, ReadsTheSettingsFileAndLetsTheCommandLineWin)
{
    const QString dir = suitetest::freshDir("config");
    // The settings lie in a subfolder so that the base of relative paths shows: "../globe-data"
    // taken from etc ends up beside etc, "models" inside it.
    writeFile(dir + "/etc/host.ini", "[paths]\n"
                                     "data=../globe-data\n"
                                     "models=models\n"
                                     "[user]\nname=张三\n"
                                     "[map]\nsrs=EPSG:4490\n"
                                     "[database]\nhost=127.0.0.1\nport=3307\nname=jcjk_database\nuser=admin\n"
                                     "password=secret\n"
                                     "[hotkeys]\nF5=\"10 a \"\nCtrl+1=\"1000 x\"\n");
    HostConfig config;
    QString why;
    ASSERT_TRUE(loadHostConfig({"globehost", "--settings", dir + "/etc/host.ini", "--plugins", dir + "/p"}, config, &why))
        << why.toStdString();
    EXPECT_EQ(config.dataFolder, dir + "/globe-data");   // relative to the file
    EXPECT_EQ(config.modelFolder, dir + "/etc/models");
    EXPECT_EQ(config.pluginFolder, dir + "/p");          // the command line's
    EXPECT_EQ(config.userName, "张三");
    EXPECT_EQ(config.mapSrs, "EPSG:4490");
    EXPECT_EQ(config.database.host, "127.0.0.1");
    EXPECT_EQ(config.database.port, 3307);
    EXPECT_EQ(config.database.name, "jcjk_database");
    EXPECT_EQ(config.database.password, "secret");
    ASSERT_EQ(config.hotKeys.size(), 2);
    // Looked up by the key's text, so the order in which the hot keys were read does not matter.
    std::map<QString, std::string> keys;
    for (const auto& k : config.hotKeys)
        keys[k.first.toString()] = k.second;
    EXPECT_EQ(keys["F5"], "10 a "); // the trailing blank belongs to the key
    EXPECT_EQ(keys["Ctrl+1"], "1000 x");

    // A relative folder on the command line counts from the working folder, unlike one in the
    // file, which counts from the file's own folder.
    ASSERT_TRUE(loadHostConfig({"globehost", "--settings", dir + "/etc/host.ini", "--data", "rel"}, config, &why));
    EXPECT_EQ(config.dataFolder, QDir::current().absoluteFilePath("rel"));

    qputenv("GLOBEHOST_DB_PASSWORD", "from-environment");
    // A fresh config, so the password cannot be left over from the loads above, which read the
    // file's value.
    HostConfig fromEnv;
    ASSERT_TRUE(loadHostConfig({"globehost", "--settings", dir + "/etc/host.ini"}, fromEnv, &why));
    qunsetenv("GLOBEHOST_DB_PASSWORD");
    EXPECT_EQ(fromEnv.database.password, "from-environment");
}

// No --settings here: the file is found through GLOBEHOST_HOME, and what it leaves out shows the
// defaults, such as wgs84 and an empty database host.
TEST(HostConfig, TheBaseFolderHoldsTheDefaultSettings)
{
    const QString dir = suitetest::freshDir("base");
    writeFile(dir + "/globehost.ini", "[paths]\ndata=data\n");
    qputenv("GLOBEHOST_HOME", dir.toUtf8());
    HostConfig config;
    QString why;
    // The result is kept and checked only after the variable is unset, because a failing
    // ASSERT_TRUE returns at once and would leave GLOBEHOST_HOME set for the tests that follow in
    // this process.
    const bool ok = loadHostConfig({"globehost"}, config, &why);
    qunsetenv("GLOBEHOST_HOME");
    ASSERT_TRUE(ok) << why.toStdString();
    EXPECT_EQ(config.baseFolder, dir);
    EXPECT_EQ(config.settingsFile, dir + "/globehost.ini");
    EXPECT_EQ(config.dataFolder, dir + "/data");
    EXPECT_TRUE(config.pluginFolder.endsWith("/lib/plugins")) << config.pluginFolder.toStdString();
    EXPECT_TRUE(config.database.host.isEmpty());
    EXPECT_EQ(config.mapSrs, "wgs84");
}

// The messages are compared whole, so a change of wording in loadHostConfig has to be made here
// too.
TEST(HostConfig, RefusesWhatItDoesNotKnow)
{
    const struct
    {
        QStringList args;
        const char* why;
    } cases[] = {
        {{"globehost", "--frobnicate"}, "unknown argument --frobnicate"},
        {{"globehost", "--data"}, "--data needs a value"},
        {{"globehost", "--settings", "/nonexistent/x.ini"}, "cannot read the settings file /nonexistent/x.ini"},
    };
    for (const auto& c : cases) {
        HostConfig config;
        QString why;
        EXPECT_FALSE(loadHostConfig(c.args, config, &why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

TEST(QtOsgInput, MapsKeysToTheViewsSymbols)
{
    using Key = osgGA::GUIEventAdapter::KeySymbol;
    // Covers each way through osgKey: the table, the F-key offset (F5), the text (Key_A in both
    // cases) and no symbol at all, which gives 0.
    const struct
    {
        int qt;
        const char* text;
        int osg;
    } cases[] = {
        {Qt::Key_A, "a", 'a'},          {Qt::Key_A, "A", 'A'},           {Qt::Key_Space, " ", Key::KEY_Space},
        {Qt::Key_Escape, "", Key::KEY_Escape}, {Qt::Key_F5, "", Key::KEY_F5}, {Qt::Key_Left, "", Key::KEY_Left},
        {Qt::Key_Shift, "", Key::KEY_Shift_L}, {Qt::Key_unknown, "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtOsgInput::osgKey(c.qt, c.text), c.osg) << c.qt;
}

// Two files with different values tell the folders apart: 800 means the data folder was read, 700
// would mean the working folder was.
TEST(Viewer, TakesTheDistanceFileFromItsDataFolder)
{
    const QString dir = suitetest::freshDir("distance");
    writeFile(dir + "/data/distance.xml", "<root><OtherDistance fine=\"800\"/></root>");
    writeFile(dir + "/elsewhere/distance.xml", "<root><OtherDistance fine=\"700\"/></root>");
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir + "/elsewhere"));
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    // Has to be set before InitSceneConfig, the call whose reading of the distance file is tested
    // here.
    viewer->m_dataFolder = (dir + "/data").toStdString();
    viewer->InitSceneConfig();
    // The working folder belongs to the whole process, so it is put back before the check for the
    // sake of other tests that use relative paths.
    QDir::setCurrent(old);
    EXPECT_FLOAT_EQ(viewer->getOtherDistance().fine, 800);
}
