// Helpdesk's tools hand their documents to the desktop: a stand-in xdg-open
// on PATH records the URL it is given; the URL, decoded, must name the
// document below the current folder, also in a folder with blanks and CJK.
// Without the document a message comes instead.
#include "helptools.h"
#include "screenboxes.h"
#include "testsupport.h"

#include <engine/MessageCenter.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

class Helpdesk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tools = suitetest::freshDir("bin");
        record = tools + "/opened.txt";
        QFile script(tools + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("PATH", (tools + ":" + qEnvironmentVariable("PATH")).toUtf8());
        previous = QDir::currentPath();
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        e3d::MessageCenter::SetActiveTool(nullptr); // the tools end with the test

    }
    // The decoded local paths xdg-open was given, once `count` arrived.
    QStringList opened(int count)
    {
        QStringList paths;
        suitetest::waitUntil([&] {
            QFile file(record);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            paths.clear();
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    paths << QUrl::fromEncoded(line).toLocalFile();
            return paths.size() >= count;
        }, 10000);
        return paths;
    }

    QString tools;
    QString record;
    QString previous;
    // The boxes shown ("title|text"), read and answered "确定" on the screen.
    screenboxes::Clicker clicker;
    QStringList boxes() const { return clicker.titledTexts(); }
};

} // namespace

TEST_F(Helpdesk, OpensTheDocumentsBelowTheCurrentFolder)
{
    CHelp help;
    CAboutThisVersion about;
    EXPECT_EQ(help.Key(), "998 p_HELP");
    EXPECT_EQ(about.Key(), "999 p_ABOUT");
    EXPECT_EQ(about.CommandType(), "关于");
    for (const QString folder : {QString("plain"), QString("帮助 文件 夹")}) {
        const QString work = suitetest::freshDir(folder);
        ASSERT_TRUE(QDir(work).mkpath("chm"));
        for (const char* name : {"chm/helpKeel.chm", "chm/versionLog.chm"}) {
            QFile doc(work + "/" + name);
            ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        }
        QFile::remove(record);
        ASSERT_TRUE(QDir::setCurrent(work));
        help.OnBeforeExcute();
        ASSERT_EQ(opened(1).size(), 1);
        about.OnBeforeExcute();
        const QStringList paths = opened(2);
        const QString real = QFileInfo(work).canonicalFilePath();
        EXPECT_EQ(paths, QStringList({real + "/chm/helpKeel.chm", real + "/chm/versionLog.chm"}))
            << folder.toStdString();
    }
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Helpdesk, WithoutTheChmFolderItSaysSo)
{
    const QString work = suitetest::freshDir("empty");
    ASSERT_TRUE(QDir::setCurrent(work));
    CHelp help;
    help.OnBeforeExcute();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith("提示|找不到文档：") && boxes()[0].endsWith("chm/helpKeel.chm"))
        << boxes()[0].toStdString();
    EXPECT_FALSE(QFile::exists(record));
}
