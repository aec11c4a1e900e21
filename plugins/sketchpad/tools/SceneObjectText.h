// The texts of Sketchpad's scene objects: the label table's colour and
// position columns, the placement records the model tools hand to the
// engine context, the running numbers taken back from the data tree and
// the folder remembered from a chosen file.
#pragma once

#include <QString>
#include <QStringList>

#include <osg/Vec3d>
#include <osg/Vec4f>

#include <vector>

namespace sketchpad {

// Numbers in general format with `digits` significant digits ("." as the
// decimal point), joined by `separator`.
QString joinNumbers(const std::vector<double>& values, int digits, const QString& separator);

// A label colour, components 0 to 255: "255,0,0,255".
QString labelColourText(const osg::Vec4f& rgba255);
// A label position (longitude, latitude, height) with 17 significant
// digits, so that it reads back as the same doubles.
QString labelPositionText(const osg::Vec3d& position);
// Four whole numbers 0 to 255, divided by 255; false (out untouched) when
// the text has fewer than four parts or a part is no whole number.
bool parseLabelColour(const QString& text, osg::Vec4f& rgba01);
// Three numbers read as double; false (out untouched) when the text has
// fewer than three parts or a part is no number.
bool parseLabelPosition(const QString& text, osg::Vec3d& position);

// The largest N of the texts "<prefix>N" (texts that hold `exclude` left
// out when it is not empty); `current` when no text has that form.
int largestCounter(const QStringList& texts, const QString& prefix, int current,
                   const QString& exclude = QString());

// The batch model record: "addmodels_<n>#<model>#x*y*z@...#<place>#<scale>#<density>#<geometry>",
// coordinates with 17 significant digits, scale and density with 6.
QString batchModelRecord(int counter, const QString& modelPath, const std::vector<osg::Vec3d>& points, int placeWay,
                         double scale, double density, int geomeWay);

// The single model descriptor:
// "simplemodel_<n>#<model>#lon*lat*height#heading*pitch*roll#sx*sy*sz",
// longitude and latitude with 8 decimals, the rest with 6 significant digits.
QString simpleModelDescriptor(int number, const QString& modelPath, const osg::Vec3d& point, const osg::Vec3d& hpr,
                              const osg::Vec3d& scale);

// The folder of a chosen file (absolute, without the file name); empty for
// an empty path.
QString folderOfFile(const QString& path);

} // namespace sketchpad
