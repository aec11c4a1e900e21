// A logged-in station in the test's own process for the camera pages'
// tests: a station database made by the delivery script, the real hub
// started as the login starts it (Public holds it), and simulated cameras on
// loopback. One per test program; it lives until the program ends.
#pragma once

#include "simcamera.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class CMyServer;

namespace camb {

constexpr const char* kAdminPassword = "Adm1n-pass";

struct Station
{
    QString base;
    quint16 cmdPort = 0;
    CMyServer* hub = nullptr;
    std::vector<std::unique_ptr<SimCamera>> cameras;

    // Runs SQL on the station database through the hub's own handle.
    bool exec(const QString& sql, const QVariantList& values = {});
    bool loggedIn = false;
    // Logs in as "admin" (once), which starts the hub's servers.
    bool logIn();
    // A catalogue row (before logIn()) and a registered, connected camera.
    bool addCameraRow(const QString& sn, const QString& name, const QString& ip);
    SimCamera* connectCamera(const QByteArray& sn, const QHostAddress& from = QHostAddress::LocalHost);
    // Several at once (serial number, address): the hub asks every new camera
    // for its channels on the same periodic round, so they come up together.
    // Empty unless all came up.
    std::vector<SimCamera*> connectCameras(const std::vector<std::pair<QByteArray, QHostAddress>>& cams);
};

// Makes the station (database, hub, login as "admin") on first use.
Station& station();

} // namespace camb
