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

struct OsgLogCapture::Handler : osg::NotifyHandler
{
    void notify(osg::NotifySeverity, const char* message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(message);
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

OsgLogCapture::OsgLogCapture() : m_handler(new Handler()), m_previous(osg::getNotifyHandler())
{
    osg::setNotifyHandler(m_handler.get());
}

OsgLogCapture::~OsgLogCapture()
{
    osg::setNotifyHandler(m_previous.get());
}

std::vector<std::string> OsgLogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_handler->mutex);
    return m_handler->lines;
}

bool OsgLogCapture::contains(const std::string& text) const
{
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace earthtest
