// Firmware upload by FTP against a real FTP server (pyftpdlib) on loopback.
#include "skylooklink/firmwareuploadhost.h"
#include "skylooklink/ftpclient.h"
#include "ftppeer.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kUser = "camroot";
const QString kPassword = "s3cr3t-Pw";

// Stands in for the program part that owns the client. Each callback is recorded first and then
// passed to an optional hook, which runs inside the client's own call, so a test can act in the
// middle of an upload.
class Owner : public QObject, public IFirmwareUploadHost
{
public:
    void onFirmwareUploaded(QVariantMap report) override
    {
        reports << report;
        // An unset std::function throws when called, so tests that need no hook rely on this
        // check.
        if (onReport)
            onReport(report);
    }
    void setUpgradeProgress(qint64 sent, qint64 total) override
    {
        progress << qMakePair(sent, total);
        if (onProgress)
            onProgress();
    }
    QList<QVariantMap> reports;
    QList<QPair<qint64, qint64>> progress;
    std::function<void()> onProgress;
    std::function<void(QVariantMap)> onReport;
};

QByteArray sha256(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

// A file that cannot be opened reads as empty, just like a file of zero length, so a comparison
// only proves something when one side is known to hold data.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("ftpclient");
        root = dir + "/camera";
        cardDir = root + "/mnt/mmcblk0p1";
        // The card folder has to exist before the upload, as urlFor() points into it and the peer
        // serves root as "/".
        ASSERT_TRUE(QDir().mkpath(cardDir));
        ASSERT_TRUE(peer.start(root, kUser, kPassword)) << qPrintable(peer.log());
        log = std::make_unique<suitetest::LogCapture>();
    }
    void TearDown() override
    {
        // The lines are copied out before the capture is dropped, since they cannot be asked for
        // afterwards.
        const QStringList lines = log->lines();
        log.reset();
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(kPassword)) << "password logged: " << qPrintable(line);
    }

    // The size is also the seed, so a given size gives the same bytes on every run, while packages
    // of different sizes differ in content too.
    QString makePackage(const QString& name, int size)
    {
        QByteArray data(size, '\0');
        QRandomGenerator rng{quint32(size)};
        for (char& c : data)
            c = char(rng.bounded(256));
        const QString path = dir + "/" + name;
        QFile f(path);
        // The data may sit in QFile's buffer until f is destroyed on return; the caller then finds
        // the whole file on disk.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        return path;
    }

    // Carries neither port nor account; those go to uploadFiles() as separate arguments.
    QString urlFor(const QString& name) const { return "ftp://127.0.0.1/mnt/mmcblk0p1/" + name; }

    QString dir, root, cardDir;
    FtpPeer peer;
    std::unique_ptr<suitetest::LogCapture> log;
};

} // namespace

TEST_F(FtpClientTest, PackageArrivesWholeWithProgress)
{
    Owner owner;
    ftpClient client(&owner);
    // That is 3145745 bytes. The extra 17 keep the size off any power-of-two block boundary, so a
    // short last block has to arrive too.
    const QString local = makePackage("SkyCam_V2.1.8.bin", 3 * 1024 * 1024 + 17);
    client.uploadFiles(local, urlFor("SkyCam_V2.1.8.bin"), "127.0.0.1", kUser, kPassword, peer.port());

    // Checked with no wait in between: uploadFiles() is expected to return only once the report
    // has been made.
    ASSERT_EQ(owner.reports.size(), 1);
    EXPECT_EQ(owner.reports[0].value("name").toString(), local) << "the name as passed in";
    EXPECT_EQ(owner.reports[0].value("flag").toInt(), 1);
    EXPECT_EQ(client.result(), 1);
    {
        const QStringList lines = log->lines();
        EXPECT_TRUE(lines.filter("ftp put").size() == 1 && lines.filter(kUser).size() >= 1)
            << "the log names the host and user";
    }
    EXPECT_EQ(sha256(readFile(cardDir + "/SkyCam_V2.1.8.bin")), sha256(readFile(local)));
    ASSERT_FALSE(owner.progress.isEmpty());
    // The last progress call must have sent equal to total, both the full file size.
    EXPECT_EQ(owner.progress.last().first, QFileInfo(local).size());
    EXPECT_EQ(owner.progress.last().second, QFileInfo(local).size());

    // A second upload through the same client logs in afresh and works too.
    const QString other = makePackage("notes.txt", 1000);
    client.uploadFiles(other, urlFor("notes.txt"), "127.0.0.1", kUser, kPassword, peer.port());
    ASSERT_EQ(owner.reports.size(), 2);
    EXPECT_EQ(owner.reports[1].value("flag").toInt(), 1);
    EXPECT_EQ(readFile(cardDir + "/notes.txt"), readFile(other));
}

TEST_F(FtpClientTest, FailuresAreReportedAndUploadNothing)
{
    const QString package = makePackage("fw.bin", 50000);
    // Borrows a free port from the system and gives it back, which leaves a port where nothing
    // listens. The number is read before close(), because a closed server reports port 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    struct Case
    {
        const char* name;
        QString local;
        QString password;
        quint16 port;
    };
    // Each row spoils one input and keeps the others valid, so a failing row points at its cause.
    const QList<Case> cases = {
        {"wrong password", package, "wrong", peer.port()},
        {"file missing", dir + "/missing.bin", kPassword, peer.port()},
        {"a folder, not a file", dir, kPassword, peer.port()},
        {"nobody listening", package, kPassword, closedPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner and client per row, so no report or result carries over from the row before.
        Owner owner;
        ftpClient client(&owner);
        client.uploadFiles(c.local, urlFor("fw.bin"), "127.0.0.1", kUser, c.password, c.port);
        ASSERT_EQ(owner.reports.size(), 1);
        EXPECT_EQ(owner.reports[0].value("flag").toInt(), -1);
        EXPECT_EQ(owner.reports[0].value("name").toString(), c.local);
        EXPECT_EQ(client.result(), -1);
        // All rows share one target name, so a file left behind by one row would fail the later
        // ones as well.
        EXPECT_FALSE(QFile::exists(cardDir + "/fw.bin")) << "nothing written on the camera";
    }
}

TEST_F(FtpClientTest, InvalidUrlIsOnlyLogged)
{
    Owner owner;
    ftpClient client(&owner);
    // The bracket of the IPv6 host is never closed, which makes the URL invalid. The result then
    // stays 0, distinct from 1 for success and -1 for failure.
    client.uploadFiles(makePackage("fw.bin", 100), "ftp://[1:2:3", "127.0.0.1", kUser, kPassword, peer.port());
    EXPECT_TRUE(owner.reports.isEmpty());
    EXPECT_TRUE(owner.progress.isEmpty());
    EXPECT_EQ(client.result(), 0);
    EXPECT_FALSE(client.isUploading());
}

TEST_F(FtpClientTest, SecondUploadWhileOneRunsIsRefused)
{
    Owner owner;
    ftpClient client(&owner);
    const QString first = makePackage("first.bin", 4 * 1024 * 1024);
    const QString second = makePackage("second.bin", 1000);
    bool tried = false;
    // Runs inside the first uploadFiles() call, so the nested call meets a client that is still
    // busy.
    owner.onProgress = [&] {
        if (tried)
            return;
        // Set before the nested call, so that progress reported during it returns above instead of
        // starting yet another upload.
        tried = true;
        client.uploadFiles(second, urlFor("second.bin"), "127.0.0.1", kUser, kPassword, peer.port());
    };
    client.uploadFiles(first, urlFor("first.bin"), "127.0.0.1", kUser, kPassword, peer.port());

    ASSERT_TRUE(tried);
    ASSERT_EQ(owner.reports.size(), 2);
    // The refusal comes first in the list because the nested call reports before the outer upload
    // has ended.
    EXPECT_EQ(owner.reports[0].value("name").toString(), second);
    EXPECT_EQ(owner.reports[0].value("flag").toInt(), -1) << "refused at once";
    EXPECT_EQ(owner.reports[1].value("name").toString(), first);
    EXPECT_EQ(owner.reports[1].value("flag").toInt(), 1) << "the running upload keeps its own report";
    EXPECT_EQ(sha256(readFile(cardDir + "/first.bin")), sha256(readFile(first)));
    EXPECT_FALSE(QFile::exists(cardDir + "/second.bin"));
}
