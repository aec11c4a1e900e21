#include "earthfixtures.h"

#include "testsupport.h"

#include <QDir>
#include <QProcess>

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

} // namespace earthtest
