/*
 * Plays the camera's end of the picture transfer and, apart from that, writes test pictures.
 * SimMediaCamera cuts a picture into slices and sends a zero frame announcing its size and frame
 * count; the requests that come back pass through MediaRequestParser and are recorded, and a fetch
 * is answered with its slice, held back or left unanswered as the faults copied at the
 * announcement say. makeJpeg and makeBandCapture write noisy images and then run the exiv2
 * program, which must be installed, to add the values of bandCalibration.
 */
#include "simmedia.h"

#include "simframe.h"

#include "skylookprocessing/cameraxmp.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QVector>

#include <cmath>

namespace sim {

QByteArray buildZeroFrame(const QByteArray& sn, quint8 mediaSequence, quint32 pictureSize,
                          quint32 frameCount, const QByteArray& name)
{
    QByteArray z(186, '\0');
    z[0] = char(0xAB);
    // Each replace swaps in as many bytes as it takes out, so the frame stays 186 bytes long and
    // the later offsets hold.
    z.replace(1, qMin(sn.size(), 12), sn.left(12));
    z[13] = char(mediaSequence);
    QByteArray fields;
    put32(fields, 0);   // frame index
    put32(fields, 186); // frame length
    put32(fields, 0);
    put32(fields, pictureSize);
    put32(fields, frameCount);
    z.replace(14, fields.size(), fields);
    // The name may fill bytes 34 to 183; the last two bytes stay zero, so even a cut name is
    // followed by a zero.
    z.replace(34, qMin(name.size(), 150), name.left(150));
    return z;
}

// The shorter form carries no serial number, and its size and frame count sit at 26 and 30. A name
// of 140 bytes reaches the very end (34 + 140 = 174), with no zero after it.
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
    // The length counts the 10 header bytes too: a slice of 1000 bytes announces 1010.
    put32(f, quint32(bytes.size() + 10));
    f.append(bytes);
    return f;
}

// Cuts the stream into requests of 12 bytes (a fetch) or 8 (a completion). An unfinished request
// stays in m_buffer for the next call, and bytes that belong to no request are dropped and counted
// in m_skipped.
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
        // A wrong length means that this 0xAB was not a start. Only the marker goes, so that the
        // search resumes at the very next byte.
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
        // The value is the last four bytes in both forms: from byte 8 of a fetch, from byte 4 of a
        // completion.
        r.value = get32(m_buffer, len - 4);
        m_buffer.remove(0, len);
        out << r;
    }
    return out;
}

namespace {

// Gives false in each case, so a caller can report and fail in one return statement; error may be
// null.
bool failWith(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QString numbers(const double* values, int count)
{
    QStringList texts;
    // 17 significant digits are enough for a double to read back as exactly the same value.
    for (int i = 0; i < count; ++i)
        texts << QString::number(values[i], 'g', 17);
    return texts.join(QLatin1Char(','));
}

// exiv2 "-M" commands that write band's calibration the way the camera does.
// The namespace URIs are the reader's own: exiv2 appends "/" to a URI that
// ends in neither "/" nor "#", and every key would then read as missing.
QStringList calibrationCommands(const BandCalibration& c)
{
    // The make decides, whatever its case, under which of the two prefixes the radiometric
    // calibration is stored. The other Xmp keys use the camera prefix for both makes.
    const QString calKey = QString::fromLatin1(c.make).toLower() == QLatin1String("fernlux")
        ? QStringLiteral("Xmp.%1.RadiometricCalibration_NM").arg(QLatin1String(cameraxmp::kFernluxPrefix))
        : QStringLiteral("Xmp.%1.RadiometricCalibration_NM").arg(QLatin1String(cameraxmp::kKalmorPrefix));
    const QString cam = QLatin1String(cameraxmp::kCameraPrefix);
    return {
        QStringLiteral("reg %1 %2").arg(QLatin1String(cameraxmp::kFernluxPrefix), QLatin1String(cameraxmp::kFernluxNs)),
        QStringLiteral("reg %1 %2").arg(QLatin1String(cameraxmp::kKalmorPrefix), QLatin1String(cameraxmp::kKalmorNs)),
        QStringLiteral("reg %1 %2").arg(cam, QLatin1String(cameraxmp::kCameraNs)),
        QStringLiteral("set Exif.Image.Make Ascii %1").arg(QString::fromLatin1(c.make)),
        QStringLiteral("set Exif.Image.BlackLevel Long %1").arg(c.blackLevel),
        QStringLiteral("set Exif.Photo.FocalLength Rational %1/%2").arg(c.focalNumerator).arg(c.focalDenominator),
        QStringLiteral("set %1 XmpText %2").arg(calKey, numbers(c.calibration, 3)),
        QStringLiteral("set Xmp.%1.VignettingPolynomial_NM XmpText %2").arg(cam, numbers(c.polynomial, 7)),
        QStringLiteral("set Xmp.%1.VignettingCenter_NM XmpText %2").arg(cam, numbers(c.centre, 2)),
        QStringLiteral("set Xmp.%1.IrradianceExposureTime XmpText %2").arg(cam, numbers(&c.exposureTime, 1)),
        QStringLiteral("set Xmp.%1.IrradianceGain XmpText %2").arg(cam, numbers(&c.gain, 1)),
    };
}

// Changes the file at path in place. Each command becomes its own "-M" argument and no shell is
// involved, so the spaces inside a command need no quoting.
bool runExiv2(const QStringList& commands, const QString& path, QString* error)
{
    QStringList args;
    for (const QString& c : commands)
        args << QStringLiteral("-M") << c;
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"), args << QStringLiteral("mo") << path);
    // A program that cannot be started also ends up here, because waitForFinished then gives
    // false; the error text may have nothing after the colon in that case.
    if (!exiv2.waitForFinished(30000) || exiv2.exitStatus() != QProcess::NormalExit || exiv2.exitCode() != 0)
        return failWith(error, QStringLiteral("exiv2 failed: ") + QString::fromLocal8Bit(exiv2.readAllStandardError()));
    return true;
}

void put16le(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32le(QByteArray& b, quint32 v)
{
    put16le(b, quint16(v & 0xFFFF));
    put16le(b, quint16(v >> 16));
}

// A baseline TIFF of one 16-bit grey band, uncompressed, in one strip.
QByteArray grey16Tiff(int width, int height, const QVector<quint16>& counts)
{
    struct Entry {
        quint16 tag, type;
        quint32 value;
    };
    const quint32 bytes = quint32(width) * quint32(height) * 2;
    // TIFF wants the entries in ascending tag order. The 0 for tag 273 (where the pixels start) is
    // a placeholder, filled in below once the directory's size is known.
    const Entry entries[] = {
        {256, 4, quint32(width)}, {257, 4, quint32(height)}, {258, 3, 16},     {259, 3, 1},
        {262, 3, 1},              {273, 4, 0},               {277, 3, 1},      {278, 4, quint32(height)},
        {279, 4, bytes},          {284, 3, 1},               {339, 3, 1},
    };
    const int count = int(sizeof entries / sizeof entries[0]);
    // File header, entry count, 12 bytes for each entry, then the link to the next directory: with
    // 11 entries 8 + 2 + 132 + 4 = 146. An added entry moves the pixels by itself.
    const quint32 dataOffset = 8 + 2 + 12 * count + 4;
    QByteArray t("II*\0", 4);
    put32le(t, 8);
    put16le(t, quint16(count));
    for (const Entry& e : entries) {
        put16le(t, e.tag);
        put16le(t, e.type);
        put32le(t, 1);
        const quint32 value = e.tag == 273 ? dataOffset : e.value;
        // A 16-bit value sits in the first two bytes of the four-byte value field, so two zero
        // bytes fill it up.
        if (e.type == 3) {
            put16le(t, quint16(value));
            put16le(t, 0);
        } else {
            put32le(t, value);
        }
    }
    put32le(t, 0); // no further directory
    for (quint16 v : counts)
        put16le(t, v);
    return t;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    // QFile buffers its writes, so a full disk may show only at the flush. The file is closed on
    // return, before exiv2 opens it.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        return failWith(error, QStringLiteral("cannot write ") + path);
    return true;
}

} // namespace

BandCalibration bandCalibration(int band, int width, int height)
{
    BandCalibration c;
    const double k = band;
    c.calibration[0] = 1.0 + 0.04 * k;
    c.calibration[1] = 0.45 + 0.02 * k;
    c.calibration[2] = 0.005 * k;
    c.polynomial[0] = 1.0;
    c.polynomial[1] = 5e-5;
    c.polynomial[2] = 1e-6;
    c.centre[0] = width / 2.0 + 0.5 * k;
    c.centre[1] = height / 2.0 - 0.5 * k;
    c.exposureTime = 0.0025 + 0.0002 * k;
    c.gain = 1.0 + 0.05 * k;
    c.blackLevel = 1000 + 50 * band;
    return c;
}

bool makeJpeg(const QString& path, int width, int height, quint32 seed, const QString& exifDateTime,
              QString* error)
{
    // Noise keeps the JPEG large, like a real capture.
    QImage image(width, height, QImage::Format_RGB32);
    // The same seed and size give the same pixels again.
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    // The image has to be on disk first, as exiv2 adds the tags to an existing file. If exiv2 then
    // fails, the untagged picture stays behind.
    if (!image.save(path, "JPG", 95))
        return failWith(error, QStringLiteral("cannot write ") + path);
    // The picture holds 8-bit counts: "1/1" scales them to the full 16-bit range.
    return runExiv2(QStringList{QStringLiteral("set Exif.Image.DateTime Ascii %1").arg(exifDateTime),
                                QStringLiteral("set Exif.Photo.DateTimeOriginal Ascii %1").arg(exifDateTime),
                                QStringLiteral("set Exif.Image.ImageDescription Ascii 1/1")}
                        + calibrationCommands(bandCalibration(0, width, height)),
                    path, error);
}

// Writes one TIFF for each of the four bands and tags it before starting the next. On a failure it
// stops at once, leaves the files written so far on disk and does not touch paths.
bool makeBandCapture(const QString& dir, const QString& prefix, int width, int height, quint32 seed,
                     QStringList* paths, QString* error)
{
    static const char* const kTags[4] = {"555nm", "660nm", "720nm", "840nm"};
    // One generator runs through all four bands, so the noise differs between bands, and a change
    // in the order of the loops changes the pictures.
    QRandomGenerator rng(seed);
    QStringList written;
    for (int band = 0; band < 4; ++band) {
        QVector<quint16> counts(width * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A wavy texture over a level that rises by 2000 with each band. Only the right
                // half gets the vegetation changes below, so a picture holds both kinds of ground.
                double v = 9000 + 2000 * band + 3000 * std::sin(x / 9.0 + band) * std::cos(y / 7.0);
                if (x > width / 2 && band == 3)
                    v += 11000; // near infrared of vegetation
                if (x > width / 2 && band == 1)
                    v -= 3500; // red absorbed by vegetation
                v += int(rng.bounded(800)) - 400;
                // With these numbers the counts stay between 4100 (band 1, right half: 11000 -
                // 3000 - 3500 - 400) and 29399 (band 3: 15000 + 3000 + 11000 + 399). The bounds
                // matter once the numbers are changed, since a double outside the range must not
                // be cast to quint16.
                counts[y * width + x] = quint16(qBound(1.0, v, 65535.0));
            }
        // Filling all three places in one arg call keeps a "%1" inside dir or prefix from being
        // replaced in turn.
        const QString path = QStringLiteral("%1/%2%3.tif").arg(dir, prefix, QLatin1String(kTags[band]));
        if (!writeFile(path, grey16Tiff(width, height, counts), error)
            || !runExiv2(calibrationCommands(bandCalibration(band, width, height)), path, error))
            return false;
        written << path;
    }
    if (paths)
        *paths = written;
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
    // The faults are copied here, so changing them later affects the next announcement and not the
    // transfer under way.
    m_active = faults;
    m_slices.clear();
    m_held.clear();
    m_sent = 0;
    // A picture of 2500 bytes with a sliceSize of 1000 gives slices of 1000, 1000 and 500.
    // sliceSize must be above 0, or the loop would not advance.
    for (int at = 0; at < picture.size(); at += sliceSize)
        m_slices << picture.mid(at, sliceSize);
    const qint64 size = picture.size() + m_active.sizeDelta;
    // The zero frame counts as a frame too: three slices are announced as 4, an empty picture as
    // 1. The two deltas make the announcement disagree with what is served.
    const qint64 count = m_slices.size() + 1 + m_active.frameCountDelta;
    const QByteArray zero = m_active.earlierForm
                                ? buildEarlierZeroFrame(mediaSequence, quint32(size), quint32(count), name)
                                : buildZeroFrame(m_sn, mediaSequence, quint32(size), quint32(count), name);
    sendRaw(m_active.junkBefore + zero + m_active.trailing);
}

// Announces any size and count with no picture behind them. m_slices stays empty, so fetches are
// recorded but get no slice; of the faults, the deltas and the earlier form play no part here.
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
    // The list is copied and emptied before anything is sent. The held fetches are then served in
    // the order they came, still subject to stopAfterSlices.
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
        // Recorded before it is handled, so held and unserved requests also show up in fetches().
        // Completions are signalled even while fetches are held.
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
    // Slices are numbered from 1, as index 0 is the zero frame; slice 1 is m_slices[0].
    if (index < 1 || index > quint32(m_slices.size()))
        return; // no such slice: a camera stays silent
    // A negative limit means none, 0 serves nothing, and 2 serves two slices and then goes silent.
    // A slice fetched twice counts twice.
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
    // The second half follows from the event loop 30 ms later. With this as the timer's context,
    // the call is dropped if the camera is destroyed first.
    QTimer::singleShot(30, this, [this, rest = f.mid(half)] { sendRaw(rest); });
}
