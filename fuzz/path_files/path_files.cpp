// Readers of the roaming paths, animations and flight tracks; the first byte
// picks one, the rest is its input:
//   0  "road.xml" as the path store reads it (GBK or UTF-8); a file it
//      refuses must come back whole as "road.xml.bak" at the next write
//   1  the view animation file
//   2  a reference coordinate file (its first "SRSOrigin"), then the text
//      of the three fields as the dialog reads them
//   3  Flightpath's track texts as the embedded globe's track store keeps
//      them: records of an id and the points (";" between them), split at
//      zero bytes, and each point record as the globe reads it to draw
//   4  the two fields of Flightpath's "定位点" (longitude, latitude), split at
//      a zero byte
#include "AnimationFile.h"
#include "CXPathManager.h"
#include "ImportReferCordDialog.h"
#include "PositionText.h"
#include "RoadFile.h"
#include "TrackStore.h"

#include <QFile>

#include <osg/Notify>

#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void roadFile(const uint8_t* data, size_t size)
{
    const QString path = QString::fromStdString(fuzzsupport::writeScratch("road.xml", data, size));
    QFile::remove(path + ".bak");
    flythrough::CXPathManager* store = flythrough::CXPathManager::Instance();
    store->reset();
    store->setFile(path);
    if (store->ReadPaths())
        return;
    const QByteArray damaged(reinterpret_cast<const char*>(data), int(size));
    if (store->WritePaths() && bytesOf(path + ".bak") != damaged) {
        std::fprintf(stderr, "the damaged path file was not kept whole\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    const QByteArray bytes(reinterpret_cast<const char*>(in), int(n));
    QString why;
    switch (data[0] % 5) {
    case 0:
        roadFile(in, n);
        break;
    case 1: {
        std::vector<flythrough::AnimationRecord> records;
        flythrough::decodeAnimations(bytes, records, &why);
        break;
    }
    case 2: {
        QString fields[3];
        if (flythrough::readSrsOriginFile(bytes, fields, &why)) {
            double xyz[3];
            flythrough::parseSrsOrigin(fields[0] + "," + fields[1] + "," + fields[2], xyz, &why);
        }
        break;
    }
    case 3: {
        _qmap.clear();
        fungetptList = CCommFun();
        const std::vector<std::string> p = fuzzsupport::splitAtZero(in, n);
        for (size_t i = 0; i + 1 < p.size() && i < 64; i += 2) {
            for (const QString& point : terrastage::splitPointTexts(p[i + 1].c_str())) {
                terrastage::TrackRecord record;
                terrastage::readTrackRecord(p[i], point.toStdString(), record);
            }
            terrastage::addTrackPoints(p[i], p[i + 1]);
            terrastage::markShownTrack(QString::fromStdString(p[i]));
            terrastage::dropOtherTrack();
        }
        break;
    }
    default: {
        const std::vector<std::string> p = fuzzsupport::splitAtZero(in, n);
        double lon = 0, lat = 0;
        readPosition(QString::fromStdString(p.empty() ? "" : p[0]), QString::fromStdString(p.size() < 2 ? "" : p[1]),
                     lon, lat, why);
    }
    }
    return 0;
}
