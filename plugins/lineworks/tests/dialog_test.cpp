// The area style window and its attribute list file "record.txt": reading
// (sections, whole lines, markers), writing (six markers, CR LF, GBK as
// iconv reads it), the first OK without a file, values read from the
// widgets at OK, and the edit form's colours.
#include "longline_drawPolygondl.h"

#include "testsupport.h"
#include "windowlook.h"

#include <patrolcore/AttriHistory.h>
#include <patrolcore/KoRecords.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

// Runs each test in a fresh current folder, where "record.txt" lives.
class StyleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        dir = suitetest::freshDir("style");
        ASSERT_TRUE(QDir::setCurrent(dir));
    }
    void TearDown() override { QDir::setCurrent(m_old); }

    static void write(const QByteArray& bytes)
    {
        QFile f("record.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read()
    {
        QFile f("record.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList choices(longline_drawPolygondl& w)
    {
        QStringList items;
        for (int i = 0; i < w.comboBox_attri->count(); ++i)
            items << w.comboBox_attri->itemText(i);
        return items;
    }

    QString dir;

private:
    QString m_old;
};

QByteArray gbk(const QString& text)
{
    QProcess iconv;
    iconv.start("iconv", {"-f", "UTF-8", "-t", "GBK"});
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    return iconv.readAllStandardOutput();
}

} // namespace

TEST_F(StyleWindow, ReadsWholeLinesIntoTheirSections)
{
    struct Case
    {
        QString file;  // written as GBK
        QStringList polygons, areas, points;
    };
    const Case cases[] = {
        // only an area section: code 4 offers nothing
        {"startArea\r\n林地\r\nendArea\r\n", {}, {"林地"}, {}},
        // whole lines, blanks kept; lines outside sections dropped; bare LF; empty lines
        {"before\nstartPolygon\n  学校 操场\r\n\r\nendPolygon\nbetween\nstartArea\n河流\nendArea\nstartPoint\n井\nendPoint\n",
         {"  学校 操场"}, {"河流"}, {"井"}},
        // overlapping sections: an entry enters every open one, markers none
        {"startPolygon\nstartArea\na\nendPolygon\nendArea\n", {"a"}, {"a"}, {}},
        // GBK bytes that would also pass as UTF-8
        {"startPolygon\n人口密集区\n学校\nendPolygon\n", {"人口密集区", "学校"}, {}, {}},
    };
    for (const Case& c : cases) {
        write(gbk(c.file));
        const attrihistory::Sections read = attrihistory::load("record.txt");
        EXPECT_EQ(read.polygon, c.polygons) << c.file.toStdString();
        EXPECT_EQ(read.area, c.areas) << c.file.toStdString();
        EXPECT_EQ(read.point, c.points) << c.file.toStdString();
        longline_drawPolygondl w;
        w.InitAddMode(4);
        EXPECT_EQ(choices(w), c.polygons) << c.file.toStdString();
        EXPECT_EQ(w.m_pointNames, c.points) << c.file.toStdString();
    }
    write(gbk("startArea\n林地\nendArea\n"));
    longline_drawPolygondl hca;
    hca.InitAddMode(4);
    EXPECT_TRUE(choices(hca).isEmpty());
    EXPECT_EQ(hca.comboBox_attri->currentText(), "");
    longline_drawPolygondl area;
    area.InitAddMode(17);
    EXPECT_EQ(choices(area), QStringList({"林地"}));
    EXPECT_TRUE(area.spinbox_level->isHidden());
    EXPECT_EQ(area.m_titleBar->titleContent(), "添加特殊面  ");
}

TEST_F(StyleWindow, TheFirstOkMakesTheFileWithSixMarkersInGbkAndCrLf)
{
    ASSERT_FALSE(QFile::exists("record.txt"));
    longline_drawPolygondl w;
    w.InitAddMode(4);
    EXPECT_EQ(w.m_listMode, 0);
    QSignalSpy ok(&w, &longline_drawPolygondl::SignalLongOK);
    w.comboBox_attri->setEditText("学校 操场");
    w.pushButton_OK->click();
    ASSERT_EQ(ok.count(), 1);
    const QByteArray bytes = read();
    EXPECT_EQ(bytes, "startPolygon\r\n" + gbk("学校 操场") + "\r\nendPolygon\r\nstartArea\r\nendArea\r\n"
                     "startPoint\r\nendPoint\r\n");
    // iconv reads it back as GBK
    QProcess iconv;
    iconv.start("iconv", {"-f", "GBK", "-t", "UTF-8", "record.txt"});
    ASSERT_TRUE(iconv.waitForFinished());
    ASSERT_EQ(iconv.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(iconv.readAllStandardOutput()).contains("学校 操场\r\n"));

    // the next window offers the whole entry; a known or empty text, a
    // marker word or a line break leaves the file alone
    longline_drawPolygondl next;
    next.InitAddMode(4);
    EXPECT_EQ(choices(next), QStringList({"学校 操场"}));
    for (const QString& text : {QString("学校 操场"), QString(), QString("startArea"), QString("a\nb")}) {
        next.comboBox_attri->setEditText(text);
        QFile::remove("record.txt");
        next.SlotOK();
        EXPECT_FALSE(QFile::exists("record.txt")) << text.toStdString();
    }
    // a new text goes to the end of its section, the others written back as read
    write("startPolygon\nA\nendPolygon\nstartArea\nB\nendArea\nstartPoint\nC\nendPoint\n");
    longline_drawPolygondl third;
    third.InitAddMode(4);
    third.comboBox_attri->setEditText("D E");
    third.SlotOK();
    EXPECT_EQ(read(), "startPolygon\r\nA\r\nD E\r\nendPolygon\r\nstartArea\r\nB\r\nendArea\r\n"
                      "startPoint\r\nC\r\nendPoint\r\n");
    EXPECT_EQ(ok.count(), 1);  // the first window's only
}

TEST_F(StyleWindow, OkHandsBackWhatTheWidgetsShow)
{
    longline_drawPolygondl w;
    w.InitAddMode(4);
    // values put in without their change signals
    for (QObject* o : {static_cast<QObject*>(w.spinBox), static_cast<QObject*>(w.doubleSpinBox),
                       static_cast<QObject*>(w.spinbox_level), static_cast<QObject*>(w.comboBox_attri)})
        o->blockSignals(true);
    w.spinBox->setValue(7);
    w.doubleSpinBox->setValue(0.25);
    w.spinbox_level->setValue(4);
    w.comboBox_attri->setEditText("河流");
    w.SlotOK();
    EXPECT_EQ(w.m_borderWidth, 7);
    EXPECT_FLOAT_EQ(w.m_fillOpacity, 0.25f);
    EXPECT_EQ(w.m_areaLevel, 4);
    EXPECT_EQ(w.m_attri, "河流");
}

TEST_F(StyleWindow, TheEditFormShowsTheAreaAndItsColours)
{
    Special_Polygon area("旧名", osg::Vec3d());
    area.type = 4;
    area.fillcolor = osg::Vec3f(1, 0.5f, 0);
    area.bordercolor = osg::Vec3f(0, 0, 1);
    area.borderwith = 3;
    area.fillopacity = 0.6f;
    area.m_level = 2;
    area.attri = "学校";
    longline_drawPolygondl w;
    w.InitAddMode(4);
    QSignalSpy widths(w.spinBox, qOverload<int>(&QSpinBox::valueChanged));
    w.InitEditMode(area);
    EXPECT_EQ(w.m_titleBar->titleContent(), "编辑高后果区  ");
    EXPECT_EQ(w.lineEdittitle->text(), "旧名");
    EXPECT_EQ(w.labelFillColor->styleSheet(), "background-color: rgb(255, 127.5, 0);");
    EXPECT_EQ(w.labelBordColor->styleSheet(), "background-color: rgb(0, 0, 255);");
    EXPECT_EQ(w.m_fillColor, QColor(255, 127, 0));
    EXPECT_EQ(w.m_borderColor, QColor(0, 0, 255));
    EXPECT_EQ(widths.count(), 0);  // 3 was the box's value already
    EXPECT_EQ(w.m_borderWidth, 3);
    EXPECT_EQ(w.spinbox_level->value(), 2);
    EXPECT_EQ(w.comboBox_attri->currentText(), "学校");
    // closing by "取消" tells the caller
    QSignalSpy closed(&w, &longline_drawPolygondl::SignalLongClose);
    w.show();
    w.pushButton_cancel->click();
    EXPECT_EQ(closed.count(), 1);
}

// The window as the user meets it, adding (with choices from the file) and
// editing: each text shows whole.
TEST_F(StyleWindow, ItsTextsShowWhole)
{
    write(gbk("startPolygon\n人口密集区\n学校\nendPolygon\n"));
    longline_drawPolygondl add;
    add.InitAddMode(4);
    add.lineEdittitle->setText("西线一号高后果区");
    add.comboBox_attri->setCurrentIndex(0);
    Special_Polygon area("东线二号高后果区", osg::Vec3d());
    area.type = 4;
    area.fillcolor = osg::Vec3f(1, 0.5f, 0);
    area.bordercolor = osg::Vec3f(0, 0, 1);
    area.borderwith = 12;
    area.fillopacity = 0.35f;
    area.m_level = 3;
    area.attri = "人口密集区";
    longline_drawPolygondl edit;
    edit.InitAddMode(4);
    edit.InitEditMode(area);
    for (const auto& w : {std::make_pair(&add, QString("style-add")), std::make_pair(&edit, QString("style-edit"))}) {
        w.first->show();
        ASSERT_TRUE(suitetest::waitUntil([&] { return w.first->isVisible(); }));
        EXPECT_EQ(windowlook::clippedTexts(w.first), QStringList()) << w.second.toStdString();
        windowlook::shot(w.first, w.second);
        w.first->hide();
    }
}
