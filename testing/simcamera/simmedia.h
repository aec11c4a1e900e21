// The media side of the simulated camera.
//
// It opens the camera's media connection to the station, announces a picture
// with a zero frame and serves each slice the station fetches. It records the
// station's fetch and completion requests and can misbehave on request. Its
// frame code is its own, apart from the station's.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>

namespace sim {

// The 186-byte picture announcement; frameCount counts the zero frame itself.
QByteArray buildZeroFrame(const QByteArray& sn, quint8 mediaSequence, quint32 pictureSize,
                          quint32 frameCount, const QByteArray& name);

// The earlier 174-byte announcement: 0xAB, then at offset 2 the pattern
// 00 00 00 00 AE 00; the other fields at the zero frame's offsets; no serial number.
QByteArray buildEarlierZeroFrame(quint8 mediaSequence, quint32 pictureSize, quint32 frameCount,
                                 const QByteArray& name);

// One slice: 0xAB, one unused byte, 1-based index, whole length, picture bytes.
QByteArray buildMediaSlice(quint32 index, const QByteArray& bytes);

// A request of the station: a 12-byte slice fetch or the 8-byte completion.
struct MediaRequest
{
    bool fetch = false;
    quint8 sequence = 0; // media sequence number (fetch) or the station's counter
    quint32 value = 0;   // slice index (fetch) or the completion value
    QByteArray raw;
};

// Finds the station's requests in the byte stream; unknown bytes are skipped.
class MediaRequestParser
{
public:
    QList<MediaRequest> feed(const QByteArray& bytes);
    int skippedBytes() const { return m_skipped; }

private:
    QByteArray m_buffer;
    int m_skipped = 0;
};

// The calibration a picture of band 0..3 (555, 660, 720, 840 nm) carries, as
// the camera writes it into every picture: make, black level and focal length
// in Exif; radiometric calibration, vignetting polynomial and centre, exposure
// time and gain in XMP, under the namespaces of the station's reader
// (station/processing/cameraxmp.h).
struct BandCalibration
{
    QByteArray make = "SimCamera";
    double calibration[3] = {0, 0, 0};
    double polynomial[7] = {0, 0, 0, 0, 0, 0, 0};
    double centre[2] = {0, 0};
    double exposureTime = 0;
    double gain = 0;
    int blackLevel = 0;
    int focalNumerator = 55, focalDenominator = 10; // millimetres
};
BandCalibration bandCalibration(int band, int width, int height);

// Writes a noisy JPEG of the given size and sets its Exif date/time
// ("yyyy:MM:dd hh:mm:ss") and band 0's calibration with the exiv2 tool.
// Returns false with a reason.
bool makeJpeg(const QString& path, int width, int height, quint32 seed,
              const QString& exifDateTime, QString* error = nullptr);

// Writes the four 16-bit band pictures of one capture, "<prefix>555nm.tif" to
// "<prefix>840nm.tif" in dir, each with its band's calibration; paths gets
// them in band order. Vegetation-like in the right half of the frame.
bool makeBandCapture(const QString& dir, const QString& prefix, int width, int height, quint32 seed,
                     QStringList* paths, QString* error = nullptr);

} // namespace sim

class SimMediaCamera : public QObject
{
    Q_OBJECT
public:
    explicit SimMediaCamera(const QByteArray& sn, QObject* parent = nullptr);

    // Misbehaviour, applied to the next announcement.
    struct Faults
    {
        int stopAfterSlices = -1;   // serve this many slices, then stay silent
        qint64 sizeDelta = 0;       // announced size = real size + delta
        qint64 frameCountDelta = 0; // announced frame count = real count + delta
        QByteArray junkBefore;      // written just before the zero frame
        QByteArray trailing;        // written right behind the zero frame, same write
        bool splitSlices = false;   // each slice in two writes, a moment apart
        bool hold = false;          // record fetches but serve nothing until resume()
        bool earlierForm = false;   // announce with the earlier 174-byte frame
    };
    Faults faults;
    int sliceSize = 64 * 1024;

    void connectTo(const QHostAddress& host, quint16 port);
    bool isConnected() const;
    void disconnectFromStation();

    // Announces one picture; its slices go out as the station asks for them.
    void announce(const QByteArray& name, const QByteArray& picture, quint8 mediaSequence = 7);
    // Announces a picture with any frame count and size; nothing to serve.
    void announceRaw(const QByteArray& name, quint32 size, quint32 frameCount, quint8 mediaSequence = 7);
    // Serves the fetches held back while faults.hold was set.
    void resume();
    void sendRaw(const QByteArray& bytes);

    int sliceCount() const { return m_slices.size(); }
    int slicesSent() const { return m_sent; }
    QList<sim::MediaRequest> fetches() const;
    QList<sim::MediaRequest> completions() const;
    const QList<sim::MediaRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

signals:
    void completed(quint32 value);

private:
    void onReadyRead();
    void serve(quint32 index);

    QByteArray m_sn;
    QTcpSocket m_socket;
    sim::MediaRequestParser m_parser;
    QList<sim::MediaRequest> m_requests;
    QList<QByteArray> m_slices;
    QList<quint32> m_held;
    Faults m_active;
    int m_sent = 0;
};
