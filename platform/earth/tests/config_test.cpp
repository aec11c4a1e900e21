// The configuration tree and the XML document classes.
#include <earth/Profile.h>
#include <earth/TileSource.h>
#include <earth/XmlUtils.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <fstream>
#include <sstream>

#include "testsupport.h"

using namespace earth;

// Checks the configuration tree on its own, then as the form that XML documents, profiles and tile
// source options are turned into and rebuilt from. A tree is filled with keyed children and read
// back as text, as typed values with a fallback, or through optionals. XML reaches the same tree
// by way of getConfig, whether it was loaded from a file or a stream. The tests share no state,
// and the one that writes a file asks for a fresh directory.
TEST(Config, ChildrenValuesAndSet)
{
    Config c("map");
    c.add("name", "demo");
    c.add("layer", "a");
    c.add("layer", "b");
    c.add("opacity", "0.5");
    c.add("visible", "false");
    EXPECT_EQ(c.value("name"), "demo");
    EXPECT_EQ(c.children("layer").size(), 2u);
    EXPECT_EQ(c.value("missing"), "");
    EXPECT_TRUE(c.child("missing").empty());
    EXPECT_DOUBLE_EQ(c.value<double>("opacity", 1.0), 0.5);
    // "demo" does not parse as a number, so the caller's fallback of 1.0 comes back, just as it
    // would for an absent key.
    EXPECT_DOUBLE_EQ(c.value<double>("name", 1.0), 1.0);
    EXPECT_FALSE(c.boolValue("visible", true));
    // Unlike add, which appends another child under the same key, set replaces all those that have
    // it: "a" and "b" go and a single "c" remains.
    c.set("layer", "c");
    EXPECT_EQ(c.children("layer").size(), 1u);
    EXPECT_EQ(c.value("layer"), "c");
}

TEST(XmlDocument, StoresAndLoadsADocument)
{
    osg::ref_ptr<XmlDocument> doc = new XmlDocument();
    osg::ref_ptr<XmlElement> anim = new XmlElement("animation");
    anim->addSubElement("name", "飞行一");
    anim->addSubElement("id", "0");
    anim->addSubElement("viewEye", "1 2 3 4 5 6 0 0 1");
    doc->getChildren().push_back(anim.get());

    const std::string path = QDir(suitetest::freshDir("xml")).filePath("test.xml").toStdString();
    {
        // The inner scope closes the stream, so the text is flushed to disk before load opens the
        // same path.
        std::ofstream out(path.c_str());
        doc->store(out);
    }
    osg::ref_ptr<XmlDocument> loaded = XmlDocument::load(path);
    ASSERT_TRUE(loaded.valid());
    Config conf = loaded->getConfig();
    // The stored document is itself written as an element named "document", so the animations sit
    // one level below the root of the loaded tree.
    ASSERT_TRUE(conf.hasChild("document"));
    ConfigSet anims = conf.child("document").children("animation");
    ASSERT_EQ(anims.size(), 1u);
    EXPECT_EQ(anims.front().value("name"), "飞行一");
    EXPECT_EQ(anims.front().value("viewEye"), "1 2 3 4 5 6 0 0 1");
    // the animation reader asks in lower case for what was written mixed
    EXPECT_EQ(anims.front().value("vieweye"), "1 2 3 4 5 6 0 0 1");
}

TEST(XmlDocument, RefusesNestingBeyondItsBound)
{
    // Only the "a" elements add depth. The quoted '>', the tag inside the comment and the
    // self-closed "c" must not disturb a count of open elements.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a x='>'><!-- <b> --><c/>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    std::istringstream shallow(nested(200));
    osg::ref_ptr<XmlDocument> ok = XmlDocument::load(shallow);
    EXPECT_TRUE(ok.valid());
    // Deep enough to overflow the parser's stack if it were let through.
    std::istringstream deep(nested(200000));
    osg::ref_ptr<XmlDocument> refused = XmlDocument::load(deep);
    EXPECT_FALSE(refused.valid());
}

TEST(Config, OptionsProfilesAndTileSources)
{
    Config c;
    c.add("Tile_Size", "512");
    c.add("build_spatial_index", "yes");
    c.add("ratio", "not a number");
    optional<unsigned> size(256u);
    optional<bool> index(false);
    optional<double> ratio(1.0);
    EXPECT_TRUE(c.getIfSet("tile_size", size));
    EXPECT_TRUE(c.getIfSet("build_spatial_index", index));
    // Text that does not convert leaves the optional unset, so get still gives the default of 1.0
    // below.
    EXPECT_FALSE(c.getIfSet("ratio", ratio));
    EXPECT_EQ(size.get(), 512u);
    EXPECT_TRUE(index.get());
    EXPECT_FALSE(ratio.isSet());
    EXPECT_DOUBLE_EQ(ratio.get(), 1.0);

    // a profile as options: named, or a system with its extent
    osg::ref_ptr<Profile> merc = Profile::create("spherical-mercator");
    EXPECT_EQ(merc->toProfileOptions().getConfig().value(), "spherical-mercator");
    // The extent runs west, south, east, north in metres, which makes a square of 600 km a side.
    osg::ref_ptr<Profile> utm = Profile::create("EPSG:32650", 200000, 3000000, 800000, 3600000);
    const Config conf = utm->toProfileOptions().getConfig();
    EXPECT_EQ(conf.key(), "profile");
    EXPECT_EQ(conf.value("srs"), "EPSG:32650");
    osg::ref_ptr<Profile> back = Profile::create(ProfileOptions(conf));
    ASSERT_TRUE(back.valid());
    EXPECT_TRUE(back->isEquivalentTo(utm.get()));
    EXPECT_TRUE(back->isOK());
    osg::ref_ptr<Profile> geodetic = Profile::create("global-geodetic");
    EXPECT_EQ(geodetic->getEquivalentLOD(geodetic.get(), 12), 12u);
    EXPECT_EQ(geodetic->getEquivalentLOD(merc.get(), 12), 12u); // the two global profiles match level for level
    // A geodetic tile is 180 / 2^5 = 5.6 degrees high at level 5 and 2.8 at level 6, so 5 is the
    // nearer match.
    EXPECT_EQ(geodetic->getEquivalentLOD(utm.get(), 0), 5u);    // 600 km tiles are about 5.4 degrees high

    // tile source options from a configuration, as the tile tools build them
    Config in;
    in.set("driver", "mbtiles");
    in.set("url", "/data/a.mbtiles");
    // The profile goes in as a child under its own key, "profile", which is how it can be read
    // back by that name below.
    in.add(merc->toProfileOptions().getConfig());
    TileSourceOptions options{ConfigOptions(in)};
    EXPECT_EQ(options.getDriver(), "mbtiles");
    EXPECT_EQ(options.url(), "/data/a.mbtiles");
    EXPECT_EQ(options.getConfig().value("profile"), "spherical-mercator");
}

TEST(XmlDocument, AttributesBecomeChildrenAndBadInputGivesNull)
{
    std::istringstream in("<pipeline><conn str=\"/data/pipe.db\"/></pipeline>");
    osg::ref_ptr<XmlDocument> doc = XmlDocument::load(in);
    ASSERT_TRUE(doc.valid());
    EXPECT_EQ(doc->getConfig().child("pipeline").child("conn").value("str"), "/data/pipe.db");

    // Elements left open at the end of the input fail the whole load; no partial tree is returned.
    std::istringstream broken("<pipeline><conn>");
    EXPECT_EQ(XmlDocument::load(broken), nullptr);
    EXPECT_EQ(XmlDocument::load(suitetest::tempBase().toStdString() + "/missing.xml"), nullptr);
}
