// The configuration tree and the XML document classes.
#include <earth/XmlUtils.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <fstream>
#include <sstream>

#include "testsupport.h"

using namespace earth;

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
    EXPECT_DOUBLE_EQ(c.value<double>("name", 1.0), 1.0);
    EXPECT_FALSE(c.boolValue("visible", true));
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
        std::ofstream out(path.c_str());
        doc->store(out);
    }
    osg::ref_ptr<XmlDocument> loaded = XmlDocument::load(path);
    ASSERT_TRUE(loaded.valid());
    Config conf = loaded->getConfig();
    ASSERT_TRUE(conf.hasChild("document"));
    ConfigSet anims = conf.child("document").children("animation");
    ASSERT_EQ(anims.size(), 1u);
    EXPECT_EQ(anims.front().value("name"), "飞行一");
    EXPECT_EQ(anims.front().value("viewEye"), "1 2 3 4 5 6 0 0 1");
}

TEST(XmlDocument, AttributesBecomeChildrenAndBadInputGivesNull)
{
    std::istringstream in("<pipeline><conn str=\"/data/pipe.db\"/></pipeline>");
    osg::ref_ptr<XmlDocument> doc = XmlDocument::load(in);
    ASSERT_TRUE(doc.valid());
    EXPECT_EQ(doc->getConfig().child("pipeline").child("conn").value("str"), "/data/pipe.db");

    std::istringstream broken("<pipeline><conn>");
    EXPECT_EQ(XmlDocument::load(broken), nullptr);
    EXPECT_EQ(XmlDocument::load(suitetest::tempBase().toStdString() + "/missing.xml"), nullptr);
}
