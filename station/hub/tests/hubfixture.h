// Station databases for the hub's tests, made by the delivery script.
#pragma once

#include <QString>

namespace hubtest {

struct DbOptions
{
    QString userId = QStringLiteral("admin");
    QString userName = QStringLiteral("Administrator");
    QString password = QStringLiteral("first Pass 1");
    QString localIp = QStringLiteral("127.0.0.1");
    int port = 9300, filePort = 9301, mediaPort = 9302;
};

// Runs scripts/make-station-db.sh into folder; true when VXQData.db was made.
bool makeStationDb(const QString& folder, const DbOptions& options = {});

// A TCP port that was free a moment ago on 127.0.0.1.
int freePort();

// Whether some socket listens on the IPv4 port (from /proc/net/tcp).
bool isListening(int port);

} // namespace hubtest
