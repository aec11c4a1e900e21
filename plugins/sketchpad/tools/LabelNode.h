// A stored label as the globe shows it: a place node at the label's
// position (map SRS, absolute height) with its text in its colour and size
// ("simhei.ttf") and its icon scaled to a square of 1.5 times the size;
// the node bears the label's name. Also finding or making the group of a
// label under the annotation group.
#pragma once

#include <earth/PlaceNode.h>

#include <QString>

#include <osg/Group>
#include <osg/Vec3d>
#include <osg/Vec4f>

namespace sketchpad {

// The file of a label's icon as stored ("icon/mark.png", relative to the
// working folder): there, or else beside the program, where the build puts
// the markers' pictures; the stored text is kept as it is.
QString labelIconFile(const QString& iconPath);

// Null when the icon file is missing or is no image, or without a map.
osg::ref_ptr<earth::Annotation::PlaceNode> makeLabelNode(const QString& name, float size, const osg::Vec4f& colour01,
                                                         const osg::Vec3d& position, const QString& iconPath);

// The group a label of `groupName` goes to: the annotation group itself for
// an empty name, else its first direct child group of that name, made and
// added when there is none. Null without an annotation group.
osg::Group* labelGroup(const QString& groupName);

// The label named `name` directly under `group`, if any.
osg::Node* findLabel(osg::Group* group, const QString& name);

} // namespace sketchpad
