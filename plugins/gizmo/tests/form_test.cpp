// The clearance model form without a database: the level presets fill the
// 22 spin boxes, "NULL" zeroes them, and the parameters read back as shown.
// The model's copy moved into a point cloud's frame, against cs2cs.
#include "ClearanceAnalysisRun.h"
#include "GetVerVistor.h"
#include "jkmx_gl.h"
#include "testsupport.h"

#include <earth/SpatialReference.h>
#include <engine/PointCloudTables.h>

#include <gtest/gtest.h>

#include <osg/Geometry>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QDoubleSpinBox>

TEST(ModelForm, LevelFillsTheSpinBoxes)
{
    jkmx_gl form;
    auto* level = form.findChild<QComboBox*>("comb_level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->count(), 5);
    EXPECT_EQ(level->itemText(2), "二级");
    // The order is that of the parameter index: names[i] must show what readSurfaceParameters()[i]
    // returns. Index 12 is spin_ksl, the one with decimals.
    const char* names[] = {"spin_length1", "spin_slope1", "spin_height1", "spin_length2", "spin_slope2",
                           "spin_height2", "spin_length3", "spin_slope3", "spin_height3", "spin_length4",
                           "spin_slope4", "spin_height4", "spin_ksl", "spin_djkwidth", "spin_gdm_slope",
                           "spin_nsp_bj", "spin_nsp_height", "spin_zxm_bj", "spin_zxm_slope", "spin_zxm_height",
                           "spin_wsp_height", "spin_widthMax"};
    const double second[] = {1500, 75, 20, 8000, 50, 180, 5500, 1, 180, 5000, 25,
                             380, 0.15, 3000, 10, 3500, 60, 13100, 30, 380, 380, 13100};
    // The change of index is what fills the boxes, and they are read straight after it, so the
    // form has to react before setCurrentIndex returns.
    level->setCurrentIndex(level->findText("二级"));
    for (int i = 0; i < 22; ++i) {
        auto* spin = form.findChild<QDoubleSpinBox*>(names[i]);
        ASSERT_NE(spin, nullptr) << names[i];
        EXPECT_DOUBLE_EQ(spin->value(), second[i]) << names[i];
        EXPECT_DOUBLE_EQ(form.readSurfaceParameters()[i], second[i]) << names[i];
    }
    EXPECT_DOUBLE_EQ(form.findChild<QDoubleSpinBox*>("spin_ksl")->singleStep(), 0.01);
    // Whole values 0..20000, the divergence 0.00..99.99; captions in words.
    for (int i = 0; i < 22; ++i) {
        auto* spin = form.findChild<QDoubleSpinBox*>(names[i]);
        EXPECT_EQ(spin->minimum(), 0.0) << names[i];
        EXPECT_EQ(spin->maximum(), i == 12 ? 99.99 : 20000.0) << names[i];
        // QDoubleSpinBox rounds to its decimals and clamps to its range: with 0 decimals the 0.15
        // of index 12 would become 0, and a maximum below 13100 would cut the two largest presets.
        EXPECT_EQ(spin->decimals(), i == 12 ? 2 : 0) << names[i];
    }
    const std::pair<const char*, const char*> captions[] = {
        {"label_18", "第三段坡度"}, {"label_23", "第四段长度"}, {"label_32", "两侧扩散率"},
        {"label_7", "内水平面半径"}, {"label_33", "两侧最大宽度"}, {"label_28", "跑道号："}};
    for (const auto& [name, text] : captions) {
        auto* label = form.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString(text)) << name;
    }
    for (const char* group : {"groupBox", "groupBox_2", "groupBox_3", "groupBox_4", "groupBox_5"})
        EXPECT_NE(form.findChild<QWidget*>(group), nullptr) << group;
    // Runs after the preset on purpose: the boxes hold non-zero values here, so the zeros must
    // really be written.
    level->setCurrentIndex(0);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(form.findChild<QDoubleSpinBox*>(names[i])->value(), 0.0) << names[i];
}

// ------------------------------------------------ the result index

// The index as written (children by position, the number in "id") and as
// read back from files of other shapes.
TEST(ResultIndex, WrittenAndReadByPosition)
{
    const QString dir = suitetest::freshDir("gizmo_result_index");
    const QString path = dir + "/airport.xml";
    ASSERT_TRUE(gizmo::writeResultIndex(path, 3, "D:/data/airport.cloud.las", "./jk_tempResult/airport_group.osgb",
                                        "./jk_tempResult/airport_limitpt.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Pins the exact text, with the blanks around "=" in the declaration and the four-space
    // indent, which a comparison of parsed XML would not notice.
    EXPECT_TRUE(text.startsWith("<?xml version = \"1.0\" encoding= \"UTF-8\"?>\n<点云文件>\n    <点云文件路径 id=\"3\">"))
        << text.toStdString();
    gizmo::ResultIndex index;
    ASSERT_TRUE(gizmo::readResultIndex(path, index));
    EXPECT_TRUE(index.entries);
    EXPECT_EQ(index.id, 3);
    EXPECT_EQ(index.cloud, "D:/data/airport.cloud.las");
    EXPECT_EQ(index.groupPath, "./jk_tempResult/airport_group.osgb");
    EXPECT_EQ(index.limitPath, "./jk_tempResult/airport_limitpt.txt");
    // Same cloud by name, or by a name whose base name is the analysis's.
    EXPECT_TRUE(gizmo::indexNamesCloud(index, "D:/data/airport.cloud.las", "airport"));
    // The path differs from the stored one, but the stored "airport.cloud.las" has the base name
    // "airport", equal to the analysis name. In the next check the path and the analysis agree on
    // "other" while the stored cloud does not, so there is no match.
    EXPECT_TRUE(gizmo::indexNamesCloud(index, "/elsewhere/airport", "airport"));
    EXPECT_FALSE(gizmo::indexNamesCloud(index, "/elsewhere/other", "other"));

    // Reading succeeds for each of these, even for broken XML; the flags tell them apart. Empty
    // elements count as entries, as <b/><c/> shows. A comment takes up a child position, so with
    // one in front the entries are not accepted. The id stays 0 when it is absent, not a number,
    // or when the entries are incomplete, even where the file says 4.
    const struct
    {
        const char* name;
        const char* content;
        bool wellFormed, entries;
        int id;
    } cases[] = {
        {"no id", "<点云文件><a>x</a><b>g</b><c>l</c></点云文件>", true, true, 0},
        {"id not a number", "<点云文件><a id=\"two\">x</a><b/><c/></点云文件>", true, true, 0},
        {"a comment first", "<点云文件><!-- kept --><a id=\"4\">x</a><b/></点云文件>", true, false, 0},
        {"one child", "<点云文件><a id=\"4\">x</a></点云文件>", true, false, 0},
        {"not XML", "<点云文件><a>", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(dir + "/case.xml");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        // Closing flushes the text to disk before readResultIndex opens the file by its path.
        out.close();
        gizmo::ResultIndex r;
        ASSERT_TRUE(gizmo::readResultIndex(dir + "/case.xml", r));
        EXPECT_EQ(r.wellFormed, c.wellFormed);
        EXPECT_EQ(r.entries, c.entries);
        EXPECT_EQ(r.id, c.id);
        // The stored cloud is "x" wherever the entries were read, so the match must follow
        // `entries`; an index without them matches no cloud.
        EXPECT_EQ(gizmo::indexNamesCloud(r, "x", "x"), c.entries);
    }
    gizmo::ResultIndex none;
    EXPECT_FALSE(gizmo::readResultIndex(dir + "/absent.xml", none));
}

// ------------------------------------------------ the model in a cloud's frame

namespace {
// The geometry takes a reference to the array and makes no copy, so a test can read the moved
// vertices through its own pointer.
osg::ref_ptr<osg::Geometry> geometryWith(osg::Array* vertices)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(vertices);
    return g;
}

// ArrayT cannot be deduced from a braced list of its element type, so callers name it explicitly.
template <class ArrayT>
osg::ref_ptr<ArrayT> arrayOf(std::initializer_list<typename ArrayT::ElementDataType> values)
{
    osg::ref_ptr<ArrayT> a = new ArrayT;
    for (const auto& v : values)
        a->push_back(v);
    return a;
}
} // namespace

TEST(ModelInCloudFrame, VerticesGoIntoTheCloudsSystemRelativeToItsOrigin)
{
    // A cloud in UTM zone 50 whose origin lies near the model; the expected
    // positions come from cs2cs (earth-centred to EPSG:32650).
    e3d::PointCloudTables tables;
    tables.references["cloud"] = earth::SpatialReference::create("epsg:32650");
    ASSERT_TRUE(tables.references["cloud"].valid());
    const osg::Vec3d origin(448000, 4417000, 30);
    // The origin keeps the results small enough for floats. A northing of 4417000 has a float step
    // of 0.5 m, so the 1e-3 tolerance below can be met only by coordinates relative to the origin.
    tables.offsets["cloud"] = origin;
    const osg::Vec3d offset(-2177000, 4388000, 4070000);  // earth-centred, near 116.4 E 39.9 N

    osg::ref_ptr<osg::Vec3Array> shared = arrayOf<osg::Vec3Array>({osg::Vec3f(0, 0, 0), osg::Vec3f(100, -50, 20)});
    osg::ref_ptr<osg::Vec3dArray> doubles = arrayOf<osg::Vec3dArray>({osg::Vec3d(1, 2, 3)});
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometryWith(shared.get()));
    geode->addDrawable(geometryWith(doubles.get()));

    GetVerVistor visitor;
    // The visitor gets a plain pointer, so the tables must outlive it. The one data name is the
    // key of both the reference system and the origin.
    visitor.m_tables = &tables;
    visitor.m_dataName = "cloud";
    visitor.m_offset = offset;
    geode->accept(visitor);

    // The two input lines are the vertices (0, 0, 0) and (100, -50, 20) with the offset added. The
    // "--" is needed because the format starts with the minus sign of x, which printf would take
    // for an option. QString::arg leaves "%.4f" alone, as no digit follows its percent sign.
    const QStringList expected =
        suitetest::commandOutput(QString("printf -- '%1 %2 %3\\n%4 %5 %6\\n' | cs2cs -f %.4f EPSG:4978 EPSG:32650")
                                     .arg(offset.x(), 0, 'f', 4)
                                     .arg(offset.y(), 0, 'f', 4)
                                     .arg(offset.z(), 0, 'f', 4)
                                     .arg(offset.x() + 100, 0, 'f', 4)
                                     .arg(offset.y() - 50, 0, 'f', 4)
                                     .arg(offset.z() + 20, 0, 'f', 4))
            .split('\n');
    ASSERT_EQ(expected.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // cs2cs puts a tab as well as blanks between its numbers; simplified() turns both into
        // single blanks before the split.
        const QStringList q = expected[i].simplified().split(' ');
        ASSERT_EQ(q.size(), 3) << expected[i].toStdString();
        EXPECT_NEAR((*shared)[i].x(), q[0].toDouble() - origin.x(), 1e-3) << i;
        EXPECT_NEAR((*shared)[i].y(), q[1].toDouble() - origin.y(), 1e-3) << i;
        EXPECT_NEAR((*shared)[i].z(), q[2].toDouble() - origin.z(), 1e-3) << i;
    }
    // Double-precision vertices are not the model's: left as they were.
    EXPECT_EQ((*doubles)[0], osg::Vec3d(1, 2, 3));

    // An array held by two geometries moves once for each; a second visit
    // moves again.
    osg::ref_ptr<osg::Vec3Array> twice = arrayOf<osg::Vec3Array>({osg::Vec3f(0, 0, 0)});
    // `both` holds one array in two geometries and `one` holds an equal array in a single
    // geometry, so after one visit each, `single` shows one move and `twice` shows two.
    osg::ref_ptr<osg::Geode> both = new osg::Geode;
    both->addDrawable(geometryWith(twice.get()));
    osg::ref_ptr<osg::Geode> one = new osg::Geode;
    osg::ref_ptr<osg::Vec3Array> single = arrayOf<osg::Vec3Array>({osg::Vec3f(0, 0, 0)});
    one->addDrawable(geometryWith(single.get()));
    both->addDrawable(geometryWith(twice.get()));
    GetVerVistor again;
    again.m_tables = &tables;
    again.m_dataName = "cloud";
    again.m_offset = offset;
    both->accept(again);
    one->accept(again);
    // Copied by value, because the next visit rewrites the array in place.
    const osg::Vec3f movedOnce = (*single)[0];
    // The second move treats a cloud-relative position as a model vertex and adds the offset
    // again, which lands far away; 1000 m is well beyond rounding.
    EXPECT_GT(((*twice)[0] - movedOnce).length(), 1000.f);
    one->accept(again);
    EXPECT_NE((*single)[0], movedOnce);

    // A cloud the tables do not know leaves the vertices alone.
    osg::ref_ptr<osg::Vec3Array> unknown = arrayOf<osg::Vec3Array>({osg::Vec3f(5, 6, 7)});
    osg::ref_ptr<osg::Geode> other = new osg::Geode;
    other->addDrawable(geometryWith(unknown.get()));
    // m_offset is not set here: the name is missing from the tables, so the vertex must come back
    // exactly as it was, without any conversion.
    GetVerVistor none;
    none.m_tables = &tables;
    none.m_dataName = "elsewhere";
    other->accept(none);
    EXPECT_EQ((*unknown)[0], osg::Vec3f(5, 6, 7));
}
