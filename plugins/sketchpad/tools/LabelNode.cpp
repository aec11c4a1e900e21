/*
 * Creates label nodes and finds their place in the annotation group. makeLabelNode() resolves and
 * loads the icon, then returns a node that is not yet in the scene. labelGroup() gives the parent
 * for it, and findLabel() later finds it there by the node name set at creation. The last two
 * return raw pointers to nodes that their parent group keeps alive.
 */
#include "LabelNode.h"

#include "DrawTool.h"

#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <earth/Style.h>
#include <globe/CXViewer.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

namespace sketchpad {

using namespace earth::Symbology;

QString labelIconFile(const QString& iconPath)
{
    // An absolute path comes back without an existence check; makeLabelNode() tests the file
    // itself.
    if (iconPath.isEmpty() || QFileInfo(iconPath).isAbsolute() || QFileInfo::exists(iconPath))
        return iconPath;
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + iconPath;
    return QFileInfo::exists(beside) ? beside : iconPath;
}

osg::ref_ptr<earth::Annotation::PlaceNode> makeLabelNode(const QString& name, float size, const osg::Vec4f& colour01,
                                                         const osg::Vec3d& position, const QString& iconPath)
{
    earth::MapNode* map = mapNode();
    const QString file = labelIconFile(iconPath);
    // isFile() also turns away a directory, which a plain existence test would accept.
    if (!map || !QFileInfo(file).isFile())
        return nullptr;
    osg::ref_ptr<osg::Image> icon =
        osgDB::readRefImageFile(file.toStdString(), osgDB::Registry::instance()->getOptions());
    if (!icon.valid())
        return nullptr;
    // The fraction is cut off: size 15 gives 22.5 and so an edge of 22. An edge of zero or less
    // leaves the picture at its own size.
    const int edge = int(size * 1.5f);
    if (edge > 0)
        icon->scaleImage(edge, edge, 1);
    Style style("");
    TextSymbol* text = style.getOrCreate<TextSymbol>();
    text->size() = size;
    text->font() = "simhei.ttf";
    text->encoding() = TextSymbol::ENCODING_UTF8;
    text->fill() = Color(colour01);
    const earth::GeoPoint at(map->getMapSRS(), position.x(), position.y(), position.z(), earth::ALTMODE_ABSOLUTE);
    osg::ref_ptr<earth::Annotation::PlaceNode> node =
        new earth::Annotation::PlaceNode(map, at, icon.get(), name.toStdString(), style);
    node->setName(name.toStdString());
    return node;
}

osg::Group* labelGroup(const QString& groupName)
{
    osg::Group* labels = g_pCXviewer ? g_pCXviewer->getBiaoZhu() : nullptr;
    if (!labels || groupName.isEmpty())
        return labels;
    const std::string wanted = groupName.toStdString();
    for (unsigned i = 0; i < labels->getNumChildren(); ++i) {
        osg::Group* g = labels->getChild(i)->asGroup();
        // A place node can itself be a group, so a label bearing the wanted name must not be taken
        // for the container.
        if (g && g->getName() == wanted && !dynamic_cast<earth::Annotation::PlaceNode*>(g))
            return g;
    }
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName(wanted);
    labels->addChild(group.get());
    // The parent already holds a reference, so the raw pointer outlives the local ref_ptr.
    return group.get();
}

osg::Node* findLabel(osg::Group* group, const QString& name)
{
    const std::string wanted = name.toStdString();
    // A null group ends the loop before its first step.
    for (unsigned i = 0; group && i < group->getNumChildren(); ++i)
        if (group->getChild(i)->getName() == wanted && dynamic_cast<earth::Annotation::PlaceNode*>(group->getChild(i)))
            return group->getChild(i);
    return nullptr;
}

} // namespace sketchpad
