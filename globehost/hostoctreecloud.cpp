/*
 * Loads a point cloud stored as a folder with a cloud.js description and binary node files, and
 * turns it into one drawable placed on the globe. The description gives the byte layout of a
 * point, the projection and an offset; the node files are then read into parallel arrays, one
 * entry per point. Positions are converted to geographic and then to earth-centred coordinates,
 * and the shading inputs are attached as vertex attributes. The result is filled in last, so a
 * failed read sets only the error text.
 */
#include "hostoctreecloud.h"

#include <globe/PagelodCullCallBack.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Point>
#include <osg/Uniform>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes before the first attribute block; only the leading four, the point count, are read.
constexpr int kHeaderBytes = 48;

// Bytes one point takes for the attribute. Zero means unknown and makes the read fail, because
// every later block's position depends on this size.
int attributeBytes(const QString& name)
{
    static const QMap<QString, int> sizes{{"POSITION_CARTESIAN", 12}, {"COLOR_PACKED", 4},    {"INTENSITY", 2},
                                          {"CLASSIFICATION", 1},      {"NORMAL_SPHEREMAPPED", 2}, {"NORMAL_OCT16", 2},
                                          {"NORMAL", 12},             {"USINGFLAGS", 4},      {"POSITION_GEOCENTRIC", 12}};
    return sizes.value(name, 0);
}

} // namespace

// Any folder is accepted here; whether it holds a cloud.js is found out when it is read.
bool isOctreeCloudPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() || info.fileName() == QLatin1String("cloud.js");
}

bool readOctreeCloud(const QString& path, const earth::SpatialReference* mapSrs, HostOctreeCloud& cloud,
                     QString& error)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QFile js(folder + "/cloud.js");
    if (!js.open(QIODevice::ReadOnly)) {
        error = "没有 cloud.js";
        return false;
    }
    QJsonParseError parse;
    const QJsonObject d = QJsonDocument::fromJson(js.readAll(), &parse).object();
    if (parse.error != QJsonParseError::NoError) {
        error = "cloud.js 无法解析：" + parse.errorString();
        return false;
    }
    // The list form is the one read here; when the value is a single string instead, the error
    // quotes it.
    if (!d.value("pointAttributes").isArray()) {
        error = "不支持的节点格式：" + d.value("pointAttributes").toString();
        return false;
    }
    // Node files hold one block per attribute, in the list's order.
    int pointBytes = 0, positionAt = -1, colourAt = -1, intensityAt = -1, classAt = -1, flagsAt = -1;
    // Sums sizes to find where each block starts, per point. Position, colour and intensity in
    // that order give 0, 12 and 16, with 18 bytes a point. An attribute that is not listed stays
    // at -1.
    for (const QJsonValue& a : d.value("pointAttributes").toArray()) {
        const int bytes = attributeBytes(a.toString());
        if (!bytes) {
            error = "未知的点属性：" + a.toString();
            return false;
        }
        if (a.toString() == "POSITION_CARTESIAN")
            positionAt = pointBytes;
        if (a.toString() == "COLOR_PACKED")
            colourAt = pointBytes;
        if (a.toString() == "INTENSITY")
            intensityAt = pointBytes;
        if (a.toString() == "CLASSIFICATION")
            classAt = pointBytes;
        if (a.toString() == "USINGFLAGS")
            flagsAt = pointBytes;
        pointBytes += bytes;
    }
    if (positionAt < 0) {
        error = "点属性中没有坐标";
        return false;
    }
    osg::ref_ptr<earth::SpatialReference> srs = const_cast<earth::SpatialReference*>(mapSrs);
    const QString projection = d.value("projection").toString();
    if (!projection.isEmpty())
        srs = earth::SpatialReference::create(projection.toStdString());
    // Null when the projection text cannot be used, or when there is none and the caller gave no
    // map system either.
    if (!srs.valid()) {
        error = "坐标系无效：" + projection;
        return false;
    }
    osg::Vec3d offset;
    const QJsonArray o = d.value("offset").toArray();
    if (o.size() == 3)
        offset.set(o[0].toDouble(), o[1].toDouble(), o[2].toDouble());

    std::vector<osg::Vec3d> points;
    osg::ref_ptr<osg::Vec4ubArray> colours = new osg::Vec4ubArray;
    // What the point shading reads beside the colour: the position in the
    // cloud's system (its height), intensity, class and the 32-bit flags.
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array;
    osg::ref_ptr<osg::FloatArray> intensities = new osg::FloatArray, classes = new osg::FloatArray,
                                  flags = new osg::FloatArray;
    // Nodes from all depths of the tree go into one flat list, so no level of detail remains. With
    // no node files the read still succeeds, with zero points.
    QDirIterator nodes(folder + "/data", {"*.bin"}, QDir::Files, QDirIterator::Subdirectories);
    while (nodes.hasNext()) {
        QFile f(nodes.next());
        if (!f.open(QIODevice::ReadOnly)) {
            error = "节点文件无法读取：" + f.fileName();
            return false;
        }
        const QByteArray bytes = f.readAll();
        // Stays -1 for a file shorter than the header, so the check below rejects it.
        int32_t n = -1;
        if (bytes.size() >= kHeaderBytes)
            std::memcpy(&n, bytes.constData(), 4);
        // The size must match exactly, which keeps all reads below inside the buffer. With 18
        // bytes a point, 10 points need 48 + 180 = 228 bytes. The 64-bit product keeps a corrupt,
        // huge count from overflowing.
        if (n < 0 || qint64(bytes.size()) != kHeaderBytes + qint64(n) * pointBytes) {
            error = "节点文件不完整：" + f.fileName();
            return false;
        }
        const char* position = bytes.constData() + kHeaderBytes + qint64(n) * positionAt;
        // A block starts after the header and n entries of every attribute before it: with colour
        // at 12 and 10 points, 48 + 120 = 168. Null tells the loop that the attribute is absent.
        auto block = [&](int at) { return at < 0 ? nullptr : bytes.constData() + kHeaderBytes + qint64(n) * at; };
        const char *colour = block(colourAt), *intensity = block(intensityAt), *kind = block(classAt),
                   *flag = block(flagsAt);
        for (int i = 0; i < n; ++i) {
            float p[3];
            // Copied rather than cast, as the block may not be aligned for a float.
            std::memcpy(p, position + 12 * i, 12);
            // The offset is added in double precision, before anything is narrowed to float.
            points.push_back(osg::Vec3d(p[0], p[1], p[2]) + offset);
            positions->push_back(osg::Vec3(points.back()));
            // Opaque white stands in when the cloud has no colours.
            osg::Vec4ub c(255, 255, 255, 255);
            if (colour)
                std::memcpy(c.ptr(), colour + 4 * i, 4);
            colours->push_back(c);
            uint16_t level = 0;
            uint32_t bits = 0;
            if (intensity)
                std::memcpy(&level, intensity + 2 * i, 2);
            if (flag)
                std::memcpy(&bits, flag + 4 * i, 4);
            intensities->push_back(level);
            // Through unsigned char, so that class 200 does not come out as -56 where char is
            // signed.
            classes->push_back(kind ? static_cast<unsigned char>(kind[i]) : 0.0f);
            flags->push_back(float(bits));
        }
    }
    // Onto the globe, about the first point (floats keep centimetres there).
    if (!points.empty() && !srs->transform(points, srs->getGeographicSRS())) {
        error = "坐标转换失败";
        return false;
    }
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::Vec3d centre;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const osg::Vec3d& g = points[i];
        double x, y, z;
        // Takes latitude first and in radians, hence y before x.
        srs->getEllipsoid()->convertLatLongHeightToXYZ(osg::DegreesToRadians(g.y()), osg::DegreesToRadians(g.x()),
                                                       g.z(), x, y, z);
        if (i == 0)
            centre.set(x, y, z);
        // Subtracted in double precision before narrowing; earth-centred values run to millions of
        // metres, where a float steps by about half a metre. The transform below adds the centre
        // back.
        vertices->push_back(osg::Vec3(osg::Vec3d(x, y, z) - centre));
    }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(vertices);
    geometry->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
    // Maps the bytes 0 to 255 onto 0 to 1 for the shader.
    geometry->getColorArray()->setNormalize(true);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, GLsizei(vertices->size())));
    geometry->setVertexAttribArray(10, positions, osg::Array::BIND_PER_VERTEX);
    geometry->setVertexAttribArray(13, flags, osg::Array::BIND_PER_VERTEX);
    geometry->setVertexAttribArray(14, intensities, osg::Array::BIND_PER_VERTEX);
    geometry->setVertexAttribArray(15, classes, osg::Array::BIND_PER_VERTEX);
    osg::StateSet* state = geometry->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setAttributeAndModes(new osg::Point(3.0f));
    // The globe's point shading: the draw mode ("PotreeDrawmode" of the
    // LiDAR group) and the flag colour ("flag", "flagColor" of the layer)
    // come from above; the height range and a fixed size of three pixels
    // are the cloud's own.
    float low = 0, high = 0;
    // The first point seeds both ends, so a cloud lying wholly above or below zero does not get
    // zero into its range.
    for (std::size_t i = 0; i < positions->size(); ++i) {
        low = i ? std::min(low, (*positions)[i].z()) : (*positions)[i].z();
        high = i ? std::max(high, (*positions)[i].z()) : (*positions)[i].z();
    }
    // A cloud all at 12.5 gets the range 12.5 to 13.5; an empty one gets 0 to 1.
    high = std::max(high, low + 1.0f); // a flat cloud: one colour, not 0 / 0
    state->setAttributeAndModes(createPotreeProgram());
    // Without this mode OpenGL ignores the point size a vertex shader writes.
    state->setMode(0x8642 /* GL_VERTEX_PROGRAM_POINT_SIZE */, osg::StateAttribute::ON);
    state->addUniform(new osg::Uniform("minz", low));
    state->addUniform(new osg::Uniform("maxz", high));
    for (const char* one : {"spacing", "vHeight", "slope", "currentNodeSize"})
        state->addUniform(new osg::Uniform(one, 1.0f));
    state->addUniform(new osg::Uniform("PotreeMinSize", 3.0f));
    state->addUniform(new osg::Uniform("PotreeMaxSize", 3.0f));
    // A double matrix, so the large centre keeps its precision.
    osg::ref_ptr<osg::MatrixTransform> placed = new osg::MatrixTransform(osg::Matrixd::translate(centre));
    placed->addChild(geometry);

    // The folder's name, whether the path given was the folder or its cloud.js.
    cloud.name = QFileInfo(folder).fileName();
    placed->setName(cloud.name.toStdString());
    cloud.node = placed;
    cloud.offset = offset;
    cloud.srs = srs;
    cloud.pointCount = int(vertices->size());
    return true;
}
