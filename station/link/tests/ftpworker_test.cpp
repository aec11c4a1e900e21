// The FTP picture download worker and its FTP session against a real FTP
// server (pyftpdlib) on loopback playing the camera's card.
#include "skylooklink/cmyftpthread.h"
#include "ftppeer.h"
#include "skylooklink/ftpsession.h"
#include "skylooklink/picturesavepaths.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using suitetest::waitUntil;

namespace {

const QString kUser = "camroot";
const QString kPassword = "pw-9f3k";

// Puts everything the worker saves below one base folder. initPath() only works out the parent
// folder and creates nothing.
class Saver : public IPictureSavePaths
{
public:
    explicit Saver(QString base) : m_base(std::move(base)) {}
    QString getSavePath(QString name) override { return m_base + "/" + name; }
    QString initPath(QString path) override { return QFileInfo(path).path(); }

private:
    QString m_base;
};

struct Progress
{
    qlonglong done, total;
    QString text;
};

// The same size and seed give the same bytes again; size 0 gives an empty array.
QByteArray bytes(int size, quint32 seed)
{
    QByteArray b(size, '\0');
    QRandomGenerator rng{seed};
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

// Creates missing parent folders first, as QFile does not. The file is closed, and its buffer
// written out, on return.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A missing file reads as empty. For the zero-length IMG_0020_b.jpg it is therefore the
// filesBelow() list, not the content comparison, that proves the file was created.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& dir)
{
    QStringList out;
    // Hidden and system entries are included so that leftovers under such names show up too.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // Sorted, because directory order is not fixed and the tests compare whole lists.
    out.sort();
    return out;
}

class FtpWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("ftpworker");
        card = dir + "/camera/mnt/mmcblk0p1";
        save = dir + "/station/pictures";
        // The card holds one REF folder, three SET folders, an empty picture, one of 1.2 MB, and
        // one picture outside any folder, which no test expects to be fetched.
        const QList<QPair<QString, int>> files = {
            {"DCIM_REF_1/IMG_0005_r.jpg", 70000},  {"DCIM_SET_2/IMG_0010_a.jpg", 1000},
            {"DCIM_SET_3/IMG_0017_a.jpg", 2000},   {"DCIM_SET_3/IMG_0018_a.jpg", 1200000},
            {"DCIM_SET_4/IMG_0019_a.jpg", 30000},  {"DCIM_SET_4/IMG_0020_b.jpg", 0},
            {"IMG_0099_x.jpg", 10},
        };
        quint32 seed = 1;
        // Each file gets its own seed, so contents saved under the wrong name would be noticed.
        for (const auto& f : files)
            ASSERT_TRUE(writeFile(card + "/" + f.first, bytes(f.second, seed++)));
        log = std::make_unique<suitetest::LogCapture>();
    }
    void TearDown() override
    {
        const QStringList lines = log->lines();
        log.reset();
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(kPassword)) << "password logged: " << qPrintable(line);
    }

    // Since context lives on the test's thread, progress and numbers need no lock. Signals from a
    // worker on another thread are queued and arrive only while the test's thread handles events.
    void watch(CMyFtpThread& w)
    {
        // Received on the test's thread, wherever the worker runs.
        QObject::connect(&w, &CMyFtpThread::signal_updateProgress, &context,
                         [this](QString, qlonglong d, qlonglong t, QString text) { progress << Progress{d, t, text}; });
        QObject::connect(&w, &CMyFtpThread::signal_UPdateNo, &context, [this](QString, int a, int b, int c, int d) {
            numbers << QList<int>{a, b, c, d};
        });
    }

    // A run ends with -1/0 when files were fetched and with 0/0 when there were none; -1/-1 is
    // only a folder change. The whole list is searched, so an earlier run's end marker also counts
    // until progress is cleared.
    bool runEnded() const
    {
        for (const Progress& p : progress)
            if ((p.done == -1 && p.total == 0) || (p.done == 0 && p.total == 0))
                return true;
        return false;
    }

    QString dir, card, save;
    QObject context;
    FtpPeer peer;
    QList<Progress> progress;
    QList<QList<int>> numbers;
    std::unique_ptr<suitetest::LogCapture> log;
};

} // namespace

TEST(FtpWorkerNames, NumbersAndSafeNames)
{
    EXPECT_EQ(CMyFtpThread::folderNumber("DCIM_SET_3", "_SET_"), 3);
    EXPECT_EQ(CMyFtpThread::folderNumber("./DCIM_SET_12/IMG_0001_a.jpg", "_SET_"), 12);
    // The marker needs text before it; at the very start it gives -1, as a missing marker does.
    EXPECT_EQ(CMyFtpThread::folderNumber("_SET_3", "_SET_"), -1) << "marker at position 0";
    EXPECT_EQ(CMyFtpThread::folderNumber("DCIM_REF_3", "_SET_"), -1);
    EXPECT_EQ(CMyFtpThread::fileNumber("IMG_0018_a.jpg"), 18);
    EXPECT_EQ(CMyFtpThread::fileNumber("./DCIM_SET_3/IMG_0018_a.jpg"), 18);
    EXPECT_EQ(CMyFtpThread::fileNumber("IMG0018.jpg"), -1);
    EXPECT_EQ(CMyFtpThread::fileNumber("_18_a.jpg"), -1);
    // The last string is split because a hex escape takes in every hex digit that follows, so
    // "\x01b" would be read as one character.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc", "a\nb", "a\rb", "a\x01" "b"})
        EXPECT_FALSE(CMyFtpThread::isSafeName(QString::fromUtf8(bad))) << bad;
    // "..jpg" starts with two dots but is not the parent folder; colons and non-ASCII letters are
    // allowed as well.
    for (const char* good : {"IMG_0018_a.jpg", "DCIM_SET_3", "..jpg", "IMG_08:30_a.jpg", "图片_0001_a.jpg"})
        EXPECT_TRUE(CMyFtpThread::isSafeName(QString::fromUtf8(good))) << good;
}

TEST_F(FtpWorkerTest, NewPicturesAreFetchedIntoTheCameraFolder)
{
    ASSERT_TRUE(peer.start(dir + "/camera", kUser, kPassword)) << qPrintable(peer.log());
    Saver saver(save);
    CMyFtpThread::LastNumbers last;
    // Folder 3 is looked into again because it may have grown since file 17. The REF numbers keep
    // their defaults, with which DCIM_REF_1 counts as new.
    last.setFolder = 3;
    last.setFile = 17;
    CMyFtpThread worker("127.0.0.1", peer.port(), kUser, kPassword, "CAM01", &saver, last);
    watch(worker);
    worker.slot_StartDownLoad("10.0.0.9"); // another camera's start: not this worker's
    worker.slot_StartDownLoad("127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 30000));

    // SET folders 2, 3, 4 with last folder 3: dropped, taken, taken; files up to 17 dropped.
    const QString camDir = save + "/CAM01";
    const QStringList expected = {"DCIM_REF_1/IMG_0005_r.jpg", "DCIM_SET_3/IMG_0018_a.jpg",
                                  "DCIM_SET_4/IMG_0019_a.jpg", "DCIM_SET_4/IMG_0020_b.jpg"};
    EXPECT_EQ(filesBelow(camDir), expected) << "no temporary files left";
    for (const QString& f : expected)
        EXPECT_EQ(readFile(camDir + "/" + f), readFile(card + "/" + f)) << qPrintable(f);

    // Progress: n of 4 after each file, a folder change before each new
    // folder's first file, and the end with the last file's folder.
    QList<qlonglong> counts;
    for (const Progress& p : progress)
        if (p.done > 0)
            counts << p.done;
    EXPECT_EQ(counts, (QList<qlonglong>{1, 2, 3, 4}));
    EXPECT_EQ(progress.last().done, -1);
    EXPECT_EQ(progress.last().total, 0);
    EXPECT_EQ(progress.last().text, camDir + "/DCIM_SET_4");
    EXPECT_EQ(worker.lastFile(), camDir + "/DCIM_SET_4/IMG_0020_b.jpg");
    ASSERT_EQ(numbers.size(), 4);
    // The order is REF folder, SET folder, REF file, SET file: DCIM_REF_1, DCIM_SET_4, IMG_0005
    // and IMG_0020.
    EXPECT_EQ(numbers.last(), (QList<int>{1, 4, 5, 20}));
    EXPECT_EQ(log->lines().filter("所有文件下载完成").size(), 1);
}

TEST_F(FtpWorkerTest, WorkerOnItsOwnThread)
{
    ASSERT_TRUE(peer.start(dir + "/camera", kUser, kPassword)) << qPrintable(peer.log());
    Saver saver(save);
    CMyFtpThread::LastNumbers last;
    // Leaves a single new picture: SET folders 2 and 3 lie below 4, IMG_0019 is not above 19, and
    // REF folder 1 lies below 5.
    last.setFolder = 4;
    last.setFile = 19;
    last.refFolder = 5;
    // Allocated on the heap without an owner, because it moves to another thread and is deleted
    // there. It uses saver by pointer, so the thread must have ended before this test returns.
    auto* worker = new CMyFtpThread("127.0.0.1", peer.port(), kUser, kPassword, "CAM02", &saver, last);
    watch(*worker);
    QThread thread;
    worker->moveToThread(&thread);
    // Qt still carries out deferred deletions when a thread finishes, so the worker is destroyed
    // without its event loop running again.
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    // A plain call would run the download on the test's thread. Invoked this way, the call is
    // queued and runs in the worker's thread.
    QMetaObject::invokeMethod(worker, "slot_StartDownLoad", Q_ARG(QString, "127.0.0.1"));
    // EXPECT and not ASSERT: after a timeout the test must still reach quit() and wait(), as
    // destroying a running QThread aborts the program.
    EXPECT_TRUE(waitUntil([&] { return runEnded(); }, 30000));
    thread.quit();
    thread.wait();
    EXPECT_EQ(filesBelow(save + "/CAM02"), QStringList{"DCIM_SET_4/IMG_0020_b.jpg"});
}

TEST_F(FtpWorkerTest, NothingNewOrNoLoginEndsEmpty)
{
    struct Case
    {
        const char* name;
        QString password;
    };
    // Both rows must look the same from outside: a single 0/0 progress with no text, and no folder
    // created.
    for (const Case& c : {Case{"nothing newer", kPassword}, Case{"login refused", "wrong"}}) {
        SCOPED_TRACE(c.name);
        FtpPeer server;
        ASSERT_TRUE(server.start(dir + "/camera", kUser, kPassword)) << qPrintable(server.log());
        // The first row's 0/0 would otherwise make runEnded() true at once in the second.
        progress.clear();
        log->clear();
        Saver saver(save);
        CMyFtpThread::LastNumbers last;
        // Above every folder number on the card, so nothing counts as new.
        last.setFolder = 10;
        last.refFolder = 10;
        CMyFtpThread worker("127.0.0.1", server.port(), kUser, c.password, "CAM01", &saver, last);
        watch(worker);
        worker.slot_StartDownLoad("127.0.0.1");
        ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 30000));
        ASSERT_EQ(progress.size(), 1);
        EXPECT_EQ(progress[0].done, 0);
        EXPECT_EQ(progress[0].total, 0);
        EXPECT_TRUE(progress[0].text.isEmpty());
        EXPECT_FALSE(QDir(save).exists());
        const QStringList lines = log->lines();
        EXPECT_TRUE(lines.filter("所有文件下载完成").isEmpty());
    }
}

TEST_F(FtpWorkerTest, HostileNamesNeverLeaveTheCameraFolder)
{
    // Covers steps to the parent folder, an absolute path, backslashes and a control character.
    // The valid pictures must still arrive, so a refused name may not end the run.
    const QStringList hostile = {"../IMG_0030_up.jpg", "/tmp/IMG_0031_abs.jpg", "sub\\IMG_0032_bs.jpg",
                                 QString::fromUtf8("IMG_0033_\x01.jpg"), "d:../DCIM_SET_9", "d:..",
                                 "d:DCIM_SET_8\\..\\.."};
    ASSERT_TRUE(peer.start(dir + "/camera", kUser, kPassword, hostile)) << qPrintable(peer.log());
    Saver saver(save);
    CMyFtpThread::LastNumbers last;
    last.setFolder = 3;
    last.setFile = 17;
    CMyFtpThread worker("127.0.0.1", peer.port(), kUser, kPassword, "CAM01", &saver, last);
    watch(worker);
    worker.slot_StartDownLoad("127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 30000));

    const QStringList expected = {"DCIM_REF_1/IMG_0005_r.jpg", "DCIM_SET_3/IMG_0018_a.jpg",
                                  "DCIM_SET_4/IMG_0019_a.jpg", "DCIM_SET_4/IMG_0020_b.jpg"};
    // Replacing "^" puts the camera folder in front of each expected name.
    EXPECT_EQ(filesBelow(save), QStringList{expected}.replaceInStrings(QRegularExpression("^"), "CAM01/"));
    // The same check one level higher, where a file that climbed out of the pictures folder would
    // turn up.
    EXPECT_EQ(filesBelow(dir + "/station"), QStringList{expected}.replaceInStrings(QRegularExpression("^"), "pictures/CAM01/"));
    EXPECT_FALSE(QFile::exists("/tmp/IMG_0031_abs.jpg"));
    EXPECT_GE(log->lines().filter("unsafe name").size(), 6) << "each hostile name refused at listing";
}

TEST_F(FtpWorkerTest, UploadIntoTheCardFolder)
{
    ASSERT_TRUE(peer.start(dir + "/camera", kUser, kPassword)) << qPrintable(peer.log());
    Saver saver(save);
    CMyFtpThread::LastNumbers last;
    // Nothing on the card is newer than this, so the run has no downloads and only the upload is
    // seen.
    last.setFolder = 10;
    last.refFolder = 10;
    CMyFtpThread worker("127.0.0.1", peer.port(), kUser, kPassword, "CAM01", &saver, last);
    watch(worker);
    QList<uint> percents;
    QObject::connect(&worker, &CMyFtpThread::signal_uploadProgress, [&](QString, uint p) { percents << p; });

    const QString local = dir + "/upload/task_plan.txt";
    ASSERT_TRUE(writeFile(local, bytes(300000, 42)));
    worker.slotOnUploadFiles(local, "127.0.0.1"); // no connection yet: nothing happens
    worker.slot_StartDownLoad("127.0.0.1");
    // Follows the start without a wait, so the upload must also be accepted while the session may
    // still be logging in.
    worker.slotOnUploadFiles(local, "127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return !percents.isEmpty(); }, 30000));
    // Exactly one 100 also proves that the call made before the start was dropped and not kept for
    // later.
    EXPECT_EQ(percents, QList<uint>{100});
    EXPECT_EQ(readFile(card + "/task_plan.txt"), readFile(local));
}

TEST_F(FtpWorkerTest, SessionRefusesControlCharactersInArguments)
{
    ASSERT_TRUE(peer.start(dir + "/camera", kUser, kPassword)) << qPrintable(peer.log());
    FtpSession ftp;
    // Maps a command's id to its error flag.
    QMap<int, bool> finished;
    QObject::connect(&ftp, &FtpSession::commandFinished, [&](int id, bool error) { finished[id] = error; });
    ftp.connectToHost("127.0.0.1", peer.port());
    ftp.login(kUser, kPassword);
    const int good = ftp.mkdir("/made");
    // FTP commands end at a line break, so if this argument were sent as it is, the server would
    // read a second command, MKD /injected.
    const int bad = ftp.mkdir("/bad\r\nMKD /injected");
    const int after = ftp.cd("/made");
    // Waiting for the last id is enough only because the session finishes its commands in the
    // order they were given.
    ASSERT_TRUE(waitUntil([&] { return finished.contains(after); }, 30000));
    EXPECT_FALSE(finished[good]);
    EXPECT_TRUE(finished[bad]);
    EXPECT_FALSE(finished[after]) << "the session goes on";
    EXPECT_TRUE(QDir(dir + "/camera/made").exists());
    EXPECT_FALSE(QDir(dir + "/camera/injected").exists());
    EXPECT_FALSE(QDir(dir + "/camera/bad").exists());
}
