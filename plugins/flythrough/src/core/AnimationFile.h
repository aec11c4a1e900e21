// View animations and their file "test.xml": a "document" element holding
// one "animation" per record (children "name", "id", "viewEye"); viewEye is
// nine numbers per viewpoint (centre, eye, up, each x y z), each followed by
// one blank. Names are UTF-8 inside and in the file.
#pragma once

#include <osg/Vec3d>

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace flythrough {

struct AnimationViewpoint
{
    osg::Vec3d eye, centre, up;
};

struct AnimationRecord
{
    std::vector<AnimationViewpoint> viewpoints;
    std::string name;
    std::string id;
};

// Nine numbers per viewpoint; an incomplete last group is dropped and
// reading stops at the first word that is not a number.
std::vector<AnimationViewpoint> parseViewEye(const std::string& text);
std::string viewEyeText(const std::vector<AnimationViewpoint>& viewpoints);

QByteArray encodeAnimations(const std::vector<AnimationRecord>& records);
// The records of a file (ids as they stand); false with why when the
// document is damaged (the records before the damage are kept).
bool decodeAnimations(const QByteArray& bytes, std::vector<AnimationRecord>& records, QString* why);

} // namespace flythrough
