// The station's readers of bytes from cameras, FTP servers and users' files;
// the first byte picks one, the rest is its input:
//   0  FTP control replies: what a server answers on the control connection
//      of FtpSession (greeting, login, CWD, MKD, QUIT), from a loopback
//      server of this process
//   1  a picture a camera sends (savePicture): stored, and moved into the
//      folder its Exif capture time names (the hub's rename by picture date)
//   2  a calibration JPG converted to a 16-bit TIFF with its Exif and XMP
//      copied over (CHandleJpgDataOperation::convertJpgToTif)
//   3  the registration list JSON (readRegList) and the checks the workers
//      run on it
//   4  a settings INI (LinkConfig::load, HubSettings::load)
//   5  the key file of the protected secrets, then (after its first zero
//      byte) a protected text to open with it
#include "hubsettings.h"
#include "skylookhub/cmyfilesave.h"
#include "skylookhub/secretbox.h"
#include "skylooklink/ftpsession.h"
#include "skylooklink/linkconfig.h"
#include "skylookprocessing/handlejpgdata.h"
#include "workercommon.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <sanitizer/lsan_interface.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "station_files";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The server sends the replies whole, then reads what the client sends
// until it closes. No data connection is ever opened: PASV is not used.
void ftpReplies(const uint8_t* data, size_t size)
{
    static int port = 0;
    static const int server = fuzzsupport::loopbackListener(&port);
    if (size > 100000)
        return;
    std::thread peer([&] {
        const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        fuzzsupport::writeAll(fd, data, size);
        shutdown(fd, SHUT_WR);
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
        close(fd);
    });
    {
        FtpSession ftp;
        ftp.setTimeout(300);
        int last = 0;
        bool done = false;
        QObject::connect(&ftp, &FtpSession::commandFinished, [&](int id, bool) { done = done || id == last; });
        ftp.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        ftp.login(QStringLiteral("root"), QStringLiteral("secret"));
        ftp.cd(QStringLiteral("DCIM"));
        ftp.mkdir(QStringLiteral("SET0001"));
        last = ftp.close();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    peer.join();
}

void picture(const QByteArray& bytes)
{
    const QString root = QString::fromStdString(fuzzsupport::scratchFolder()) + "/pictures";
    CMyFileSave store;
    store.setSavePath(root);
    QString url, saved;
    store.savePicture(QStringLiteral("SN0001"), QStringLiteral("SET0001/IMG_0001_1.jpg"), bytes, &url, &saved);
    QDir(root).removeRecursively();
}

void jpgToTif(const uint8_t* data, size_t size)
{
    const std::string jpg = fuzzsupport::writeScratch("IMG_0001_1.jpg", data, size);
    const QString out = QString::fromStdString(fuzzsupport::scratchFolder()) + "/tif";
    QDir().mkpath(out);
    CHandleJpgDataOperation convert;
    QString why;
    convert.convertJpgToTif(QString::fromStdString(jpg), out, &why);
    QDir(out).removeRecursively();
}

void registrationList(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::writeScratch("reg.json", data, size);
    const QStringList bands = {"a/IMG_1_1.tif", "a/IMG_1_2.tif", "a/IMG_1_3.tif", "a/IMG_1_4.tif"};
    QVariantList reg;
    QString why;
    {
        // Qt 5.15's JSON parser leaks on an object with a repeated key (the
        // leak is inside QJsonDocument::fromJson); it is not ours to mend,
        // so the reading is kept out of the leak check. The rest of the path
        // stays in it.
        __lsan::ScopedDisabler qtJsonLeaks;
        if (!skyproc::readRegList(QString::fromStdString(path), bands, reg, &why))
            return;
    }
    const skyproc::HomographyList list = skyproc::toHomographyList(reg);
    skyproc::checkCalibrationLists({1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5}, list, true, &why);
}

void settingsIni(const uint8_t* data, size_t size)
{
    SecretBox::setKeyFile(QString::fromStdString(fuzzsupport::scratchFolder()) + "/ini.key");
    const std::string path = fuzzsupport::writeScratch("settings.ini", data, size);
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    LinkConfig::load(settings);
    HubSettings::load(settings);
    LinkConfig::setCrcSeed(LinkConfig::kDefaultCrcSeed);
    HubSettings::current() = HubSettings();
}

void keyFile(const uint8_t* data, size_t size)
{
    const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t keySize = cut ? size_t(cut - data) : size;
    const std::string key = fuzzsupport::writeScratch("secret.key", data, keySize);
    SecretBox::setKeyFile(QString::fromStdString(key));
    const size_t textAt = cut ? keySize + 1 : size;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + textAt), int(size - textAt));
    bool ok = false;
    SecretBox::unprotect(text, &ok);
    const QString sealed = SecretBox::protect(QStringLiteral("lensbx3958"));
    if (!sealed.isEmpty() && SecretBox::unprotect(sealed, &ok) != QStringLiteral("lensbx3958"))
        __builtin_trap();  // a usable key must open what it sealed
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    application();
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 6) {
    case 0: ftpReplies(in, n); break;
    case 1: picture(QByteArray(reinterpret_cast<const char*>(in), int(n))); break;
    case 2: jpgToTif(in, n); break;
    case 3: registrationList(in, n); break;
    case 4: settingsIni(in, n); break;
    default: keyFile(in, n);
    }
    return 0;
}
