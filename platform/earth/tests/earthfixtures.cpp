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

} // namespace earthtest
