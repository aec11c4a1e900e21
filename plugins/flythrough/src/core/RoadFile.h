// The path file "road.xml": one RoadPath per stored path, in the order of
// the names' GBK bytes, each a PathName (attribute Name) and Points (one
// Point per point, attribute Point "x y z " in world metres). Written as
// GBK with the declaration encoding "gb2312", CR LF line ends and four
// blanks per level; numbers with 17 significant digits so that geocentric
// metres come back exactly. Reading takes GBK or UTF-8 (by the
// declaration), any line ends and any number form ("6.37814e+006").
#pragma once

#include <osg/Array>
#include <osg/ref_ptr>

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace flythrough {

// The GBK bytes of a UTF-8 text; empty when a character has no GBK form
// (see gbkEncodable).
QByteArray toGbk(const std::string& utf8);
bool gbkEncodable(const std::string& utf8);
std::string fromGbk(const QByteArray& gbk);

// Names (UTF-8) ordered by their GBK bytes, compared as unsigned bytes.
struct GbkLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};
using PathMap = std::map<std::string, osg::ref_ptr<osg::Vec3dArray>, GbkLess>;

// True when the file keeps the name as it is: in GBK, and no character that
// an XML document cannot hold (control characters but tab, LF and CR;
// U+FFFE, U+FFFF; invalid UTF-8). False with the reason the user sees.
bool fileHoldsName(const std::string& name, QString* why);
// A name the store takes: not empty, no "," (the manager's list separator)
// and no white space (the rename text's separator), and one the file
// holds. False with the reason the user sees.
bool validPathName(const std::string& name, QString* why);

QByteArray encodeRoadXml(const PathMap& paths);

// Adds the paths of the file's bytes to `paths` (a name read twice keeps
// the first). A RoadPath without PathName/Name, Points or any Point is
// skipped. False when the document is damaged (why: the reader's message
// and line); the paths complete before the damage are added all the same.
bool decodeRoadXml(const QByteArray& bytes, PathMap& paths, QString* why);

} // namespace flythrough
