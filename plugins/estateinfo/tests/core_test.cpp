// The building property tools' data and scene routines, headless: the storeys
// and the clip range a hover gives, the household boxes of room shapefiles
// made by ogr2ogr (a room without geometry among them), the household texts
// and the three property tables, and the attribute file read by 64-bit id
// (a file made by the sqlite3 client).
#include "AttributeFile.h"
#include "EstateData.h"
#include "EstateScene.h"

#include "testsupport.h"

#include <earth/VirtualProgram.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Group>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace estate;

namespace {

// A room shapefile in UTM 50N from WKT rows ("" for a room without geometry).
QString roomFile(const QString& name, const QStringList& wkts)
{
    const QString dir = suitetest::freshDir(name);
    QFile csv(dir + "/rooms.csv");
    // The function returns a value, so it uses EXPECT: the ASSERT macros work only in functions
    // returning void.
    EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,WKT\n");
    // The WKT is quoted because its points are separated by commas, which would otherwise split it
    // into several CSV fields.
    for (int i = 0; i < wkts.size(); ++i)
        csv.write(QString("%1,\"%2\"\n").arg(i).arg(wkts[i]).toUtf8());
    // Closing flushes the rows to disk before ogr2ogr reads them.
    csv.close();
    QProcess ogr;
    // -a_srs only labels the coordinates as UTM 50N and does not reproject them, so the tests can
    // compare with the numbers they wrote. The two open options take the geometry from the WKT
    // column and keep that column out of the attributes.
    ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:32650", "-nlt", "POLYGON", dir + "/Export_Output_2.shp",
                          dir + "/rooms.csv", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
    EXPECT_TRUE(ogr.waitForFinished(30000));
    EXPECT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
    return dir;
}

// The corners run counter-clockwise here; the shapefile format stores outer rings clockwise. Fixed
// notation with two decimals matters: the default format of arg() has six significant digits and
// would write 4373020 as 4.37302e+06.
QString square(double x, double y, double side)
{
    return QString("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
        .arg(x, 0, 'f', 2)
        .arg(y, 0, 'f', 2)
        .arg(x + side, 0, 'f', 2)
        .arg(y + side, 0, 'f', 2);
}

osg::BoundingBox bounds(osg::Node* node)
{
    osg::ComputeBoundsVisitor v;
    node->accept(v);
    return v.getBoundingBox();
}

// The node must already have a state set holding a vec4 uniform of this name, as both lookups are
// used without a null check.
osg::Vec4f uniform(osg::Node* node, const char* name)
{
    osg::Vec4f v;
    node->getStateSet()->getUniform(name)->get(v);
    return v;
}

} // namespace

TEST(Storeys, FiveStoreysFromTheGroundUp)
{
    const BuildingRecord r = makeBuildingRecord(20);
    ASSERT_EQ(r.floors.size(), 5u);
    // Storeys are 2.86 apart and each top is the next bottom: 1210.12 + 2.86 = 1212.98, and the
    // fifth storey ends at 1221.56 + 2.86 = 1224.42.
    const double bottoms[] = {1210.12, 1212.98, 1215.84, 1218.70, 1221.56};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(r.floors[i].bottom, bottoms[i], 0.005) << i;
        EXPECT_NEAR(r.floors[i].top, bottoms[i] + 2.86, 0.005) << i;
        EXPECT_EQ(r.floors[i].floorIndex, i);
    }
    EXPECT_EQ(r.buildingId, 20);
}

TEST(Storeys, TheStoreyUnderAHeight)
{
    const BuildingRecord r = makeBuildingRecord(7);
    // 1217.0 lies between 1215.84 and 1218.70, hence index 2; 1209.5 is below the first bottom of
    // 1210.12 and 1224.6 above the last top of 1224.42. The boundary comes from the record itself,
    // so it is the exact double that the strict comparisons see.
    struct Case
    {
        double z;
        int floor; // -1: none
    } cases[] = {{1217.0, 2}, {1211.0, 0}, {1224.0, 4}, {1209.5, -1} /* base */, {1224.6, -1} /* top allowance */,
                 {r.floors[1].top, -1} /* boundary: both tests strict */, {1213.0, 1}};
    for (const Case& c : cases) {
        const FloorRange* f = storeyAt(r, c.z);
        EXPECT_EQ(f ? f->floorIndex : -1, c.floor) << c.z;
    }
}

// Hovering at z 1217: the clip planes keep 1215.84 <= z <= 1218.70 only.
TEST(Storeys, HoverAt1217ClipsToTheThirdStorey)
{
    osg::ref_ptr<osg::Group> copy = new osg::Group;
    installClipProgram(copy.get());
    auto* vp = dynamic_cast<earth::VirtualProgram*>(copy->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM));
    ASSERT_NE(vp, nullptr);
    EXPECT_TRUE(vp->hasFunction("clipplane"));
    // Only the ON bit is compared, because a mode value may carry other flags such as OVERRIDE.
    EXPECT_EQ(copy->getStateSet()->getMode(0x3000) & osg::StateAttribute::ON, osg::StateAttribute::ON);
    EXPECT_EQ(copy->getStateSet()->getMode(0x3001) & osg::StateAttribute::ON, osg::StateAttribute::ON);
    // These starting planes keep z from 1212 to 1215 until setClipRange replaces them.
    EXPECT_EQ(uniform(copy.get(), "my_ClipPlane_up"), osg::Vec4f(0, 0, -1, 1215));
    EXPECT_EQ(uniform(copy.get(), "my_ClipPlane_down"), osg::Vec4f(0, 0, 1, -1212));

    const BuildingRecord record = makeBuildingRecord(20);
    const FloorRange* f = storeyAt(record, 1217.0);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(setClipRange(copy.get(), float(f->bottom), float(f->top)));
    // Each plane's dot product with (0, 0, z, 1) is a signed distance. At z 1217 the upper gives
    // 1218.70 - 1217 = 1.70 and the lower 1217 - 1215.84 = 1.16, so the vertex stays; at 1215.83
    // the lower gives -0.01.
    const osg::Vec4f up = uniform(copy.get(), "my_ClipPlane_up"), down = uniform(copy.get(), "my_ClipPlane_down");
    // A vertex is kept where both distances are >= 0.
    auto kept = [&](float z) { return up * osg::Vec4f(0, 0, z, 1) >= 0 && down * osg::Vec4f(0, 0, z, 1) >= 0; };
    // The samples lie 0.01 from the limits, well above the float step of about 0.0001 at this
    // height.
    for (float z : {1215.85f, 1217.0f, 1218.69f})
        EXPECT_TRUE(kept(z)) << z;
    for (float z : {1215.83f, 1218.71f, 1212.0f, 1222.0f})
        EXPECT_FALSE(kept(z)) << z;
    EXPECT_FALSE(setClipRange(new osg::Group, 1, 2)); // no program, nothing set
}

TEST(Households, FourRoomsGiveBoxesZeroToThree)
{
    QStringList wkts;
    // Rooms are 10 wide and start 12 apart, so room 1 spans 648022 to 648032 and its centre is
    // 648027.
    for (int i = 0; i < 4; ++i)
        wkts << square(648010 + i * 12.0, 4373020, 10);
    const QString dir = roomFile("four", wkts);
    // The storey's bottom and height are given in metres, here those of the third storey.
    const RoomFile rooms = buildHouseholds((dir + "/Export_Output_2.shp").toStdString(), 1215.84, 2.86,
                                           dir.toStdString());
    ASSERT_TRUE(rooms.error.empty()) << rooms.error;
    ASSERT_EQ(rooms.boxes.size(), 4u);
    EXPECT_EQ(rooms.skipped, 0);
    EXPECT_NE(rooms.srsWkt.find("50N"), std::string::npos) << rooms.srsWkt;
    for (int i = 0; i < 4; ++i) {
        const HouseholdBox& box = rooms.boxes[i];
        EXPECT_EQ(box.name, std::to_string(i));
        EXPECT_NEAR(box.centre.x(), 648015 + i * 12.0, 1e-3);
        EXPECT_NEAR(box.centre.y(), 4373025, 1e-3);
        // centred on the node's origin
        EXPECT_EQ(box.model->getNumChildren(), 5u); // the floor and one wall per corner
        // the file's clockwise ring still gives a floor (positive winding)
        const osg::Geometry* floor = box.model->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
        // Stops the test before getPrimitiveSet(0) is used on a floor without primitives.
        ASSERT_GT(floor->getNumPrimitiveSets(), 0u);
        EXPECT_NE(floor->getPrimitiveSet(0)->getMode(), GLenum(osg::PrimitiveSet::POLYGON));
        EXPECT_GE(floor->getPrimitiveSet(0)->getNumIndices(), 4u);
        // The box is modelled around its own origin while box.centre holds the projected position.
        // Vertices at full coordinates would suffer as floats, whose step near 4373025 is 0.5.
        const osg::BoundingBox b = bounds(box.model.get());
        EXPECT_NEAR(b.xMax() - b.xMin(), 10, 1e-3);
        EXPECT_NEAR(b.zMax() - b.zMin(), 2.86, 1e-3);
        EXPECT_NEAR(b.center().x(), 0, 1e-3);
        EXPECT_NEAR(b.center().y(), 0, 1e-3);
    }
    // the second box on the third floor
    EXPECT_EQ(householdText(3, std::stoi(rooms.boxes[1].name) + 1), QStringLiteral("已选中302户"));
}

TEST(Households, ARoomWithoutGeometryIsSkippedAndTheOthersKeepTheirPlaces)
{
    // The empty third entry becomes a record without geometry, not a missing record.
    const QString dir = roomFile("nogeometry", {square(648010, 4373020, 10), square(648030, 4373020, 10), "",
                                                square(648050, 4373020, 10)});
    const RoomFile rooms = buildHouseholds((dir + "/Export_Output_2.shp").toStdString(), 1215.84, 2.86,
                                           dir.toStdString());
    ASSERT_TRUE(rooms.error.empty()) << rooms.error;
    EXPECT_EQ(rooms.skipped, 1);
    std::vector<std::string> names;
    for (const HouseholdBox& b : rooms.boxes)
        names.push_back(b.name);
    // The last room keeps the name "3" and does not move up to "2"; otherwise its household number
    // would change from 4 to 3.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "3"}));

    // A file that cannot be opened is reported through the error text, with no boxes.
    const RoomFile missing = buildHouseholds((dir + "/none.shp").toStdString(), 1215.84, 2.86, dir.toStdString());
    EXPECT_TRUE(missing.boxes.empty());
    EXPECT_FALSE(missing.error.empty());
}

TEST(Households, HighlightIsOneSharedMaterial)
{
    // The reference starts null and is passed to each call: the first highlight fills it, and the
    // second group must get the same object.
    osg::ref_ptr<osg::Material> material;
    osg::ref_ptr<osg::Group> a = new osg::Group, b = new osg::Group;
    setHouseholdHighlight(a.get(), true, material);
    setHouseholdHighlight(b.get(), true, material);
    ASSERT_TRUE(material.valid());
    EXPECT_EQ(a->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), material.get());
    EXPECT_EQ(b->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), material.get());
    setHouseholdHighlight(a.get(), false, material);
    EXPECT_EQ(a->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), nullptr);
}

// The household head is read from the household number of the text, with
// the floor known: floor 10 reads right, numbers past the list stay empty.
TEST(Tables, HouseholdHeadsByNumber)
{
    struct Case
    {
        int floor, household;
        int head; // -1: empty
    } cases[] = {{3, 2, 2}, {3, 1, 1}, {3, 8, 8}, {10, 2, 2}, {20, 3, 3}, {3, 9, -1}, {3, 12, -1}, {1, 10, -1}};
    // The heads have nine entries, indexes 0 to 8, and the household number is used as the index
    // itself: household 8 gets the last entry and 9 an empty text.
    for (const Case& c : cases) {
        const QString text = householdText(c.floor, c.household);
        const PropertyTable t = householdTable(text, QString::number(c.floor));
        ASSERT_EQ(t.labels.size(), 10);
        EXPECT_EQ(t.values[1], text);
        EXPECT_EQ(t.values[0], c.head < 0 ? QString() : householdHeads().at(c.head)) << text.toStdString();
    }
    EXPECT_EQ(householdTable("已选中3户", "3").values[0], QString());   // not a household text
    EXPECT_EQ(householdTable("已选中302户", "").values[0], QString()); // no floor shown
    EXPECT_EQ(householdHeads().size(), 9);
    // Entries 6 and 8 are equal, so the case of household 8 above would not notice a mix-up with
    // 6.
    EXPECT_EQ(householdHeads().at(6), householdHeads().at(8));
}

TEST(Tables, BuildingAndFloorRows)
{
    const PropertyTable b = buildingTable("一号楼");
    // The sizes are asserted first because the rows are then read by fixed index.
    ASSERT_EQ(b.labels.size(), 9);
    ASSERT_EQ(b.values.size(), 9);
    EXPECT_EQ(b.labels[0], "建筑物名称");
    EXPECT_EQ(b.values[0], "一号楼");
    EXPECT_EQ(b.labels[8], "建筑结构");
    const PropertyTable f = floorTable("一号楼", "3");
    ASSERT_EQ(f.labels.size(), 8);
    EXPECT_EQ(f.values[0], "一号楼");
    EXPECT_EQ(f.values[1], "3");
    EXPECT_EQ(f.labels[7], "监控情况");
}

// Ids past 32 bits find their own row, not the one a cut-off id names.
TEST(Attributes, ReadByA64BitId)
{
    const QString file = suitetest::freshDir("attributes") + "/modelAttr.db";
    QProcess sqlite;
    // 4294967316 is 2^32 + 20, so cut to 32 bits it would become 20 and find the first row. The
    // NULL height checks that a missing value is read as an empty text.
    sqlite.start("sqlite3", {file, "CREATE TABLE objAttribute (id INTEGER, 名称 TEXT, 高度 REAL);"
                                   "INSERT INTO objAttribute VALUES (20, '甲楼', 16.0);"
                                   "INSERT INTO objAttribute VALUES (4294967316, '乙楼', NULL);"});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    QStringList names, values;
    ASSERT_TRUE(queryAttributes(file, 4294967316LL, names, values));
    EXPECT_EQ(names, (QStringList{"id", "名称", "高度"}));
    EXPECT_EQ(values, (QStringList{"4294967316", "乙楼", ""}));
    // Both lists are emptied so that the next checks see only the row with id 20.
    names.clear();
    values.clear();
    ASSERT_TRUE(queryAttributes(file, 20, names, values));
    EXPECT_EQ(values.value(1), "甲楼");
    EXPECT_FALSE(queryAttributes(file, 21, names, values));
    EXPECT_FALSE(queryAttributes(file + ".missing", 20, names, values));
    // Still the three values of row 20: the unknown id and the missing file have added none.
    EXPECT_EQ(values.size(), 3);
}
