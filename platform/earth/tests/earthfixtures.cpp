#include "earthfixtures.h"

#include "testsupport.h"

#include <QDir>
#include <QProcess>

#include <cstring>

namespace earthtest {

const std::string& fixtureDir()
{
    static const std::string dir = [] {
        const QString out = QDir(suitetest::tempBase()).filePath("earth-fixtures");
        QDir(out).removeRecursively();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(suitetest::python(),
                {suitetest::sourceDir() + "/platform/earth/tests/fixtures/make_fixtures.py", out});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::string();
        return out.toStdString();
    }();
    return dir;
}

std::string runTool(const QString& program, const QStringList& args, const std::string& input, bool* ok)
{
    QProcess p;
    p.start(program, args);
    bool good = p.waitForStarted(10000);
    if (good) {
        p.write(input.data(), static_cast<qint64>(input.size()));
        p.closeWriteChannel();
        good = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    if (!good)
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    if (ok)
        *ok = good;
    return good ? p.readAllStandardOutput().toStdString() : std::string();
}

std::vector<std::string> ogrinfoGeometries(const std::string& file)
{
    bool ok = false;
    const std::string listing = runTool("ogrinfo", {"-al", "-q", QString::fromStdString(file)}, "", &ok);
    std::vector<std::string> out;
    size_t start = 0;
    while (ok && start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find_first_not_of(' ');
        if (a == std::string::npos)
            continue;
        for (const char* kind : {"POINT", "LINESTRING", "POLYGON", "MULTI"})
            if (line.compare(a, std::strlen(kind), kind) == 0) {
                out.push_back(line.substr(a));
                break;
            }
    }
    return out;
}

} // namespace earthtest
