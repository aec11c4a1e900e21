// Puts together the pictures a camera sends on its media channel.
//
// Announcement (ZeroFrame, 186 bytes): 0xAB, serial number (12, UTF-8 up to a
// zero byte), media sequence number (1), frame index 0 and length 186 (two
// u32: the bytes 00 00 00 00 BA 00 00 00 by which it is found), 4 unread,
// picture size (u32), frame count counting the announcement (u32), name
// (150, UTF-8 up to a zero byte), 2 unread. The earlier form is 174 bytes,
// found by 00 00 00 00 AE 00 two bytes after its 0xAB, and has no serial
// number. Slice (MediaDataFrame): 0xAB, 1 unread, index from 1 (u32), whole
// length L (u32), L - 10 picture bytes. All numbers little endian.
//
// One pass takes at most one announcement or one slice, strictly in order.
// Refused: an announcement of fewer than two frames, of an empty picture or
// one over kMaxBuffer, or of more slices than bytes. Given up: a slice longer
// than the rest of the picture, more slices than announced, slices whose
// sizes do not make the announced size. No socket, no timers: CTcpSocket
// feeds it, asks for the slices and hands the pictures up.
#pragma once

#include <QByteArray>
#include <QString>

class PictureAssembler
{
public:
    enum class Form { Current, Earlier };

    struct Step
    {
        enum Kind {
            Wait,      // nothing complete to act on
            Announced, // an announcement was taken: ask for slice 1
            Refused,   // an announcement that cannot be taken (its fields are read)
            Fetch,     // a slice was taken: ask for slice `index`
            Done,      // the picture is whole (`picture`); the transfer is over
            GiveUp,    // the transfer cannot complete (`why`); abandon() ends it
        };
        Kind kind = Wait;
        quint32 index = 0;
        QByteArray picture;
        const char* why = nullptr;
    };

    // Most bytes kept, and the largest picture taken.
    static constexpr int kMaxBuffer = 64 * 1024 * 1024;

    void append(const QByteArray& bytes) { m_mediaBuffer.append(bytes); }
    int buffered() const { return m_mediaBuffer.size(); }

    // One pass over the bytes kept: at most one announcement or one slice.
    Step pass(Form form);
    // Ends the transfer; the announcement's fields stay readable.
    void abandon() { resetTransfer(); }

    bool isActive() const { return m_transferActive; }
    quint32 slicesReceived() const { return m_slicesReceived; }
    // Fields of the last announcement read (the earlier form keeps the serial number).
    QString serialNumber() const { return m_mediaSn; }
    QString pictureName() const { return m_pictureName; }
    quint32 mediaSequence() const { return m_mediaSequence; }
    quint32 zeroIndex() const { return m_zeroIndex; }
    quint32 pictureSize() const { return m_pictureSize; }
    quint32 frameCount() const { return m_frameCount; }

    // Read an announcement's fields; true when its picture can be taken.
    bool zeroFrameAnalyseForNew(const QByteArray& zeroFrame);
    bool zeroFrameAnalyse(const QByteArray& zeroFrame);
    static quint32 bytesToInt(const QByteArray& four);

private:
    bool announcementAcceptable() const;
    void resetTransfer();

    QByteArray m_mediaBuffer;
    QByteArray m_pictureBuffer;
    bool m_transferActive = false;
    quint32 m_mediaSequence = 0;
    quint32 m_zeroIndex = 0;
    quint32 m_pictureSize = 0;
    quint32 m_frameCount = 0;
    quint32 m_slicesReceived = 0;
    int m_searchStart = 0;
    QString m_pictureName;
    QString m_mediaSn;
};
