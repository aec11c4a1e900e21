// "record.txt" between the two plug-ins that keep it: what Patroltools'
// dialogs write, Lineworks' area style window offers whole and writes back
// unchanged, and the other way round, for texts with blanks, outside GBK
// and where GBK and GB18030 differ; the file is what iconv makes of the
// texts in GB18030 (GBK's bytes where GBK holds them). Files that either
// plug-in wrote before (GBK with code page 936's euro byte, GB18030 with
// four-byte characters) read the same in both.
#include "longline_drawPolygondl.h"

#include "CDrawPointDlg.h"
#include "CdrawPolygonDlg.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>

namespace {

QByteArray iconv(const QString& text, const char* to)
{
    QProcess p;
    p.start("iconv", {"-f", "UTF-8", "-t", to});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

enum Plugin { Patroltools, Lineworks };

// A high-consequence area's attribute confirmed in the plug-in's window.
void confirm(Plugin plugin, const QString& text)
{
    if (plugin == Patroltools) {
        CdrawPolygonDlg dialog(nullptr);
        dialog.LoadAttriList(4);
        dialog.comboBox_attri->setEditText(text);
        dialog.pushButtonOK->click();
    } else {
        longline_drawPolygondl window;
        window.InitAddMode(4);
        window.comboBox_attri->setEditText(text);
        window.pushButton_OK->click();
    }
}

// The attributes the plug-in's window offers for a new high-consequence area.
QStringList offered(Plugin plugin)
{
    if (plugin == Patroltools) {
        CdrawPolygonDlg dialog(nullptr);
        dialog.LoadAttriList(4);
        return items(dialog.comboBox_attri);
    }
    longline_drawPolygondl window;
    window.InitAddMode(4);
    return items(window.comboBox_attri);
}

QStringList pointsOffered()
{
    CDrawPointDlg dialog(nullptr);
    dialog.LoadAttriList(16);
    return items(dialog.combox_attri);
}

class RecordFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(suitetest::freshDir("record")));
    }
    void TearDown() override { QDir::setCurrent(m_old); }
    static QByteArray read()
    {
        QFile f("record.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QByteArray& bytes)
    {
        QFile f("record.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QString m_old;
};

} // namespace

TEST_F(RecordFile, EachPluginReadsWhatTheOtherWrote)
{
    // a blank inside, blanks around, outside GBK (four bytes in GB18030),
    // the euro sign and U+1E3F (GBK and GB18030 differ there)
    const QStringList texts = {"学校 操场", " 前后 ", QString::fromUtf8("𠀀村"), "😀", "€", QString(QChar(0x1E3F))};
    for (const Plugin writer : {Patroltools, Lineworks}) {
        const Plugin reader = writer == Patroltools ? Lineworks : Patroltools;
        SCOPED_TRACE(writer == Patroltools ? "Patroltools writes" : "Lineworks writes");
        ASSERT_TRUE(QDir::setCurrent(suitetest::freshDir(writer == Patroltools ? "p-first" : "l-first")));
        {
            CDrawPointDlg point(nullptr);
            point.LoadAttriList(16);
            point.combox_attri->setEditText("阀门 井");
            point.pushButtonOK->click();
        }
        QStringList written;
        for (const QString& text : texts) {
            confirm(writer, text);
            written << text;
            EXPECT_EQ(offered(reader), written);
        }
        EXPECT_EQ(read(), iconv("startPolygon\r\n" + texts.join("\r\n") +
                                    "\r\nendPolygon\r\nstartArea\r\nendArea\r\nstartPoint\r\n阀门 井\r\nendPoint\r\n",
                                "GB18030"));
        confirm(reader, "线 新");
        EXPECT_EQ(offered(writer), written << "线 新");
        EXPECT_EQ(pointsOffered(), QStringList{"阀门 井"});
    }
}

TEST_F(RecordFile, FilesEitherWroteBeforeReadTheSameInBoth)
{
    const struct
    {
        const char* what;
        QByteArray file;
        QStringList polygons;
    } cases[] = {
        {"GBK, the euro as 0x80", iconv("startPolygon\n学校 操场\n€ 区\nendPolygon\nstartArea\nendArea\n", "CP936"),
         {"学校 操场", "€ 区"}},
        {"GB18030, four bytes", iconv("startPolygon\r\n𠀀村\r\nendPolygon\r\n", "GB18030"), {QString::fromUtf8("𠀀村")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Plugin writer : {Patroltools, Lineworks}) {
            write(c.file);
            EXPECT_EQ(offered(Patroltools), c.polygons);
            EXPECT_EQ(offered(Lineworks), c.polygons);
            confirm(writer, "新");
            EXPECT_EQ(offered(Patroltools), QStringList(c.polygons) << "新");
            EXPECT_EQ(offered(Lineworks), QStringList(c.polygons) << "新");
        }
    }
}
