/*
 * Sets up one real hub on a fresh database and attaches simulated cameras to it over loopback. The
 * first call of station() makes the directory, database and hub; tests then add camera rows, log
 * in and connect cameras, in that order. The Station object owns the simulated cameras, and tests
 * get plain pointers to them.
 */
#include "camb_station.h"

#include "public.h"
#include "skylookhub/cameracatalogrecord.h"
#include "skylookhub/cmyserver.h"
#include "skylookhub/secretbox.h"
#include "skylookhub/stationdb.h"
#include "skylooklink/linkconfig.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace camb {

namespace {

// The password travels in the environment, not among the arguments. Forwarded channels put the
// script's output into the test's own. A script that fails to start, exceeds 60 seconds or ends
// with a non-zero code gives false.
bool makeDatabase(Station& s)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SKYLOOK_ADMIN_PASSWORD", kAdminPassword);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--local-ip", "127.0.0.1", "--port",
                     QString::number(s.cmdPort), "--file-port", QString::number(suitetest::freePort()),
                     "--media-port", QString::number(suitetest::freePort()), s.base, "admin"});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

bool Station::exec(const QString& sql, const QVariantList& values)
{
    return rawExec(hub->getLocalDb(), sql.toUtf8().constData(), values);
}

bool Station::addCameraRow(const QString& sn, const QString& name, const QString& ip)
{
    // protect() needs the key file that station() sets, so the station must be made first.
    return exec("INSERT INTO CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, CamPlace, "
                "CamLon, CamLat, CamDescriptor, AppVer) VALUES (?, '1', ?, '4', ?, 'root', ?, 'plot A', 116.3974, "
                "39.9042, -1, 'V2.1.7');",
                {sn, name, ip, SecretBox::protect("cam-pass")});
}

// A failed login leaves loggedIn false, so the next call tries again; after a success further
// calls do nothing.
bool Station::logIn()
{
    if (!loggedIn)
        loggedIn = Public::shared()->checkLogin(QStringLiteral("admin %1 0").arg(kAdminPassword)) == 1;
    return loggedIn;
}

SimCamera* Station::connectCamera(const QByteArray& sn, const QHostAddress& from)
{
    const std::vector<SimCamera*> up = connectCameras({{sn, from}});
    return up.empty() ? nullptr : up.front();
}

std::vector<SimCamera*> Station::connectCameras(const std::vector<std::pair<QByteArray, QHostAddress>>& list)
{
    std::vector<std::unique_ptr<SimCamera>> fresh;
    for (const auto& [sn, from] : list) {
        // The seed must equal the one station() sets for the hub's side of the link.
        auto cam = std::make_unique<SimCamera>(sn, LinkConfig::kDefaultCrcSeed);
        // The command unit listens once its thread has taken its set-up: a
        // connection refused before that is tried again.
        for (int attempt = 0; attempt < 20 && !cam->isConnected(); ++attempt) {
            // abort() returns the socket to its unconnected state, without which it could not be
            // bound or connected again. With 20 tries of up to 500 ms, a camera has about 10
            // seconds.
            cam->socket()->abort();
            if (from != QHostAddress::LocalHost)
                cam->socket()->bind(from);
            cam->connectTo(QHostAddress::LocalHost, cmdPort);
            suitetest::waitUntil([&] { return cam->isConnected(); }, 500);
        }
        cam->startHeartbeat(500);
        fresh.push_back(std::move(cam));
    }
    // A camera counts as up when the hub has its record, shows it online and knows at least one
    // channel. The time grows with the list: three cameras get 10000 + 3 * 2000 = 16000 ms.
    const bool up = suitetest::waitUntil([&] {
        for (const auto& [sn, from] : list) {
            CameraCatalogRecord r;
            if (!hub->cameraRecord(sn, &r) || r.onLine != 1 || r.channelCount <= 0)
                return false;
        }
        return true;
    }, 10000 + 2000 * int(list.size()));
    // Returning here destroys the new cameras with the local vector, so a failed call leaves none
    // behind in the station.
    if (!up)
        return {};
    std::vector<SimCamera*> out;
    for (auto& cam : fresh) {
        out.push_back(cam.get());
        // Moving the unique_ptr does not move the camera itself, so the pointer taken just before
        // stays valid.
        cameras.push_back(std::move(cam));
    }
    return out;
}

// The static initialiser runs once and the object is never deleted. The command port is chosen
// before the database is made because the script writes it there; seed and key file are set before
// the hub opens the database. Logging in is left to logIn(), so camera rows can be added first.
Station& station()
{
    static Station* s = [] {
        auto* st = new Station;
        st->base = suitetest::freshDir("station");
        st->cmdPort = suitetest::freePort();
        if (!makeDatabase(*st))
            qFatal("camb::station: no station database");
        LinkConfig::setCrcSeed(LinkConfig::kDefaultCrcSeed);
        SecretBox::setKeyFile(st->base + "/secret.key");
        st->hub = new CMyServer;
        if (st->hub->openLocalDb(st->base) != 0)
            qFatal("camb::station: the hub did not open the database");
        Public::shared()->m_pServer = st->hub;
        return st;
    }();
    return *s;
}

} // namespace camb
