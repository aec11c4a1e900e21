// The demo's object scene as a user runs it, under Xvfb: a first start saves
// a model into the data folder's object database; a second start, split in
// two views, shows it again from the database alone, with the read-out's
// compass and the dividing line.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include "testsupport.h"

namespace {

// The demo in a window a quarter of its own size (Qt's -geometry): software
// GL draws each frame in a fraction of the time, and the checks look at
// parts of the picture.
int runDemo(const QStringList& args, QString* log = nullptr)
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globedemo", args + QStringList{"-geometry", "512x384"});
    if (!demo.waitForFinished(240000))
        return -1;
    if (log)
        *log = QString::fromUtf8(demo.readAll());
    return demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -2;
}

std::string shell(const QString& command)
{
    return suitetest::commandOutput(command).toStdString();
}

bool reddish(const QColor& c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

// Runs the demo for a number of frames and grabs its picture; on a loaded
// machine the model may not have paged in yet, so the run is repeated with
// more frames (a bounded number of times) until `ready` holds. The last
// picture is returned either way, for the checks to report on.
template <typename Ready>
QImage grabWhen(const QStringList& args, const QString& picture, Ready ready)
{
    QImage image;
    for (int frames : {200, 600, 1800}) {
        EXPECT_EQ(runDemo(args + QStringList{"--frames", QString::number(frames), "--grab", picture}), 0);
        image = QImage(picture);
        if (!image.isNull() && ready(image))
            break;
    }
    return image;
}

} // namespace

TEST(GlobeDemo, SavedModelComesBackAfterARestart)
{
    const QString dir = suitetest::freshDir("demo-objects");
    const QString shared = suitetest::demoData();
    ASSERT_FALSE(shared.isEmpty());
    ASSERT_TRUE(suitetest::copyFolder(shared, dir + "/data")); // the demo writes its database there
    const QString db = dir + "/data/model.db";

    // first start: the model is filed, saved and shown
    const QString first = dir + "/first.png";
    QImage image = grabWhen({dir + "/data", "--save-model", "--look-at-model"}, first, [](const QImage& picture) {
        return reddish(picture.pixelColor(picture.width() / 2, picture.height() / 2));
    });
    EXPECT_EQ(shell("sqlite3 -batch '" + db + "' \"SELECT ObjIDs FROM QuadTreeProperty WHERE ID = 1\""), "17");
    EXPECT_EQ(shell("sqlite3 -batch '" + db + "' \"SELECT Name, Radius FROM ShowObjProperty\""), "塔楼|150.0");
    const std::string attribute =
        shell("sqlite3 -batch '" + db + "' \"SELECT Attribute FROM ShowObjProperty WHERE ID = 17\" | iconv -f GBK -t UTF-8");
    EXPECT_EQ(attribute.rfind("<模型 文件名=\"tower_crude.osgt\">", 0), 0u) << attribute;
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(reddish(image.pixelColor(image.width() / 2, image.height() / 2)));

    // second start, split: nothing filed now, the model comes from the database
    const QString second = dir + "/second.png";
    image = grabWhen({dir + "/data", "--look-at-model", "--split"}, second, [](const QImage& picture) {
        const int w = picture.width(), h = picture.height();
        return reddish(picture.pixelColor(w / 4, h / 2)) && reddish(picture.pixelColor(3 * w / 4, h / 2));
    });
    EXPECT_EQ(shell("sqlite3 -batch '" + db + "' \"SELECT ObjIDs FROM QuadTreeProperty WHERE ID = 1\""), "17");
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(reddish(image.pixelColor(w / 4, h / 2))) << image.pixelColor(w / 4, h / 2).name().toStdString();
    EXPECT_TRUE(reddish(image.pixelColor(3 * w / 4, h / 2))) << image.pixelColor(3 * w / 4, h / 2).name().toStdString();
    int dark = 0;
    for (int x = w / 2 - 3; x <= w / 2 + 3; ++x)
        dark += image.pixelColor(x, h - 60).value() < 40 ? 1 : 0;
    EXPECT_GE(dark, 2); // the dividing line
    int white = 0; // the compass ring, top left
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            white += image.pixelColor(x, y).value() > 200 && image.pixelColor(x, y).saturation() < 40 ? 1 : 0;
    EXPECT_GT(white, 100);

    // a model.db that is no database: the demo says so and runs without objects
    QFile::remove(db);
    QFile bad(db);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a database\n");
    bad.close();
    QString log;
    EXPECT_EQ(runDemo({dir + "/data", "--look-at-model", "--frames", "30"}, &log), 0);
    EXPECT_TRUE(log.contains("model.db")) << log.toStdString();
}
