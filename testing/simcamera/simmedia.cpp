#include "simmedia.h"

#include "simframe.h"

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

namespace sim {

QByteArray buildZeroFrame(const QByteArray& sn, quint8 mediaSequence, quint32 pictureSize,
                          quint32 frameCount, const QByteArray& name)
{
    QByteArray z(186, '\0');
    z[0] = char(0xAB);
    z.replace(1, qMin(sn.size(), 12), sn.left(12));
    z[13] = char(mediaSequence);
    QByteArray fields;
    put32(fields, 0);   // frame index
    put32(fields, 186); // frame length
    put32(fields, 0);
    put32(fields, pictureSize);
    put32(fields, frameCount);
    z.replace(14, fields.size(), fields);
    z.replace(34, qMin(name.size(), 150), name.left(150));
    return z;
}

QByteArray buildEarlierZeroFrame(quint8 mediaSequence, quint32 pictureSize, quint32 frameCount,
                                 const QByteArray& name)
{
    QByteArray z(174, '\0');
    z[0] = char(0xAB);
    z[6] = char(0xAE);
    z[13] = char(mediaSequence);
    QByteArray fields;
    put32(fields, pictureSize);
    put32(fields, frameCount);
    z.replace(26, fields.size(), fields);
    z.replace(34, qMin(name.size(), 140), name.left(140));
    return z;
}

QByteArray buildMediaSlice(quint32 index, const QByteArray& bytes)
{
    QByteArray f;
    f.append(char(0xAB));
    f.append(char(0x01));
    put32(f, index);
    put32(f, quint32(bytes.size() + 10));
    f.append(bytes);
    return f;
}

QList<MediaRequest> MediaRequestParser::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    QList<MediaRequest> out;
    for (;;) {
        while (!m_buffer.isEmpty() && quint8(m_buffer[0]) != 0xAB) {
            m_buffer.remove(0, 1);
            ++m_skipped;
        }
        if (m_buffer.size() < 4)
            break;
        const int len = quint8(m_buffer[2]);
        if ((len != 12 && len != 8) || m_buffer.at(3) != char(0)) {
            m_buffer.remove(0, 1);
            ++m_skipped;
            continue;
        }
        if (m_buffer.size() < len)
            break;
        MediaRequest r;
        r.raw = m_buffer.left(len);
        r.sequence = quint8(m_buffer[1]);
        r.fetch = len == 12;
        r.value = get32(m_buffer, len - 4);
        m_buffer.remove(0, len);
        out << r;
    }
    return out;
}

bool makeJpeg(const QString& path, int width, int height, quint32 seed, const QString& exifDateTime,
              QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Noise keeps the JPEG large, like a real capture.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    if (!image.save(path, "JPG", 95))
        return fail(QStringLiteral("cannot write ") + path);

    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"),
                {QStringLiteral("-M"), QStringLiteral("set Exif.Image.DateTime Ascii %1").arg(exifDateTime),
                 QStringLiteral("-M"), QStringLiteral("set Exif.Photo.DateTimeOriginal Ascii %1").arg(exifDateTime),
                 QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii SimCamera"),
                 QStringLiteral("mo"), path});
    if (!exiv2.waitForFinished(30000) || exiv2.exitStatus() != QProcess::NormalExit || exiv2.exitCode() != 0)
        return fail(QStringLiteral("exiv2 failed: ") + QString::fromLocal8Bit(exiv2.readAllStandardError()));
    return true;
}

} // namespace sim

using namespace sim;

SimMediaCamera::SimMediaCamera(const QByteArray& sn, QObject* parent)
    : QObject(parent), m_sn(sn), m_socket(this)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &SimMediaCamera::onReadyRead);
}

void SimMediaCamera::connectTo(const QHostAddress& host, quint16 port) { m_socket.connectToHost(host, port); }

bool SimMediaCamera::isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

void SimMediaCamera::disconnectFromStation() { m_socket.disconnectFromHost(); }

void SimMediaCamera::sendRaw(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void SimMediaCamera::announce(const QByteArray& name, const QByteArray& picture, quint8 mediaSequence)
{
    m_active = faults;
    m_slices.clear();
    m_held.clear();
    m_sent = 0;
    for (int at = 0; at < picture.size(); at += sliceSize)
        m_slices << picture.mid(at, sliceSize);
    const qint64 size = picture.size() + m_active.sizeDelta;
    const qint64 count = m_slices.size() + 1 + m_active.frameCountDelta;
    const QByteArray zero = m_active.earlierForm
                                ? buildEarlierZeroFrame(mediaSequence, quint32(size), quint32(count), name)
                                : buildZeroFrame(m_sn, mediaSequence, quint32(size), quint32(count), name);
    sendRaw(m_active.junkBefore + zero + m_active.trailing);
}

void SimMediaCamera::announceRaw(const QByteArray& name, quint32 size, quint32 frameCount,
                                 quint8 mediaSequence)
{
    m_active = faults;
    m_slices.clear();
    m_held.clear();
    m_sent = 0;
    sendRaw(m_active.junkBefore + buildZeroFrame(m_sn, mediaSequence, size, frameCount, name)
            + m_active.trailing);
}

void SimMediaCamera::resume()
{
    m_active.hold = false;
    const QList<quint32> held = m_held;
    m_held.clear();
    for (quint32 i : held)
        serve(i);
}

QList<MediaRequest> SimMediaCamera::fetches() const
{
    QList<MediaRequest> out;
    for (const MediaRequest& r : m_requests)
        if (r.fetch)
            out << r;
    return out;
}

QList<MediaRequest> SimMediaCamera::completions() const
{
    QList<MediaRequest> out;
    for (const MediaRequest& r : m_requests)
        if (!r.fetch)
            out << r;
    return out;
}

void SimMediaCamera::onReadyRead()
{
    for (const MediaRequest& r : m_parser.feed(m_socket.readAll())) {
        m_requests << r;
        if (!r.fetch)
            emit completed(r.value);
        else if (m_active.hold)
            m_held << r.value;
        else
            serve(r.value);
    }
}

void SimMediaCamera::serve(quint32 index)
{
    if (index < 1 || index > quint32(m_slices.size()))
        return; // no such slice: a camera stays silent
    if (m_active.stopAfterSlices >= 0 && m_sent >= m_active.stopAfterSlices)
        return;
    ++m_sent;
    const QByteArray f = buildMediaSlice(index, m_slices.at(int(index) - 1));
    if (!m_active.splitSlices || f.size() < 2) {
        sendRaw(f);
        return;
    }
    const int half = f.size() / 2;
    sendRaw(f.left(half));
    QTimer::singleShot(30, this, [this, rest = f.mid(half)] { sendRaw(rest); });
}
