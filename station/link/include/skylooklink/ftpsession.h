// A small FTP client over QTcpSocket, passive mode, in the manner of the
// former QFtp: commands are queued, run one after the other, and each ends
// with commandFinished(id, error). Only what the picture download worker
// needs: connect, login, cd, list, get, put, mkdir, close.
//
// Each command runs with blocking socket calls (bounded by a time-out) once
// control returns to the event loop, so the owner's thread should be a worker
// thread. Paths with control characters are refused without being sent.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QQueue>
#include <QString>

class QIODevice;
class QTcpSocket;

// One line of a folder listing.
struct FtpEntry
{
    QString name;
    QString owner;
    QString group;
    qint64 size = 0;
    bool isDir = false;
    bool isFile = false;
};
Q_DECLARE_METATYPE(FtpEntry)

class FtpSession : public QObject
{
    Q_OBJECT
public:
    enum Command { None, ConnectToHost, Login, Cd, List, Get, Put, Mkdir, Close };
    enum State { Unconnected, Connected, LoggedIn };

    explicit FtpSession(QObject* parent = nullptr);
    ~FtpSession() override;

    int connectToHost(const QString& host, quint16 port = 21);
    int login(const QString& user, const QString& password);
    int cd(const QString& dir);
    int list(const QString& dir = QString());
    // Writes the file's bytes to out (left open).
    int get(const QString& remotePath, QIODevice* out);
    // Sends everything readable from in.
    int put(QIODevice* in, const QString& remotePath);
    int mkdir(const QString& dir);
    int close();

    Command currentCommand() const { return m_current.command; }
    State state() const { return m_state; }
    QString errorString() const { return m_error; }
    // Milliseconds any single wait may take (default 15 s).
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // Parses one line of a Unix-style LIST answer; false for other lines and
    // for lines longer than kMaxListLine characters.
    static bool parseListLine(const QString& line, FtpEntry* entry);
    // The entries of a whole LIST answer (lines end in LF or CR LF).
    static QList<FtpEntry> parseListing(const QByteArray& listing);

    // Bounds on what a server may send: one listing line, one whole listing,
    // one control-channel reply (all of its lines).
    static constexpr int kMaxListLine = 4096;
    static constexpr int kMaxListing = 16 * 1024 * 1024;
    static constexpr int kMaxReply = 64 * 1024;

signals:
    void stateChanged(int state);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    void listInfo(const FtpEntry& entry);

private:
    struct Pending
    {
        int id = 0;
        Command command = None;
        QString a, b;
        quint16 port = 0;
        QIODevice* device = nullptr;
    };

    int enqueue(Pending p);
    void runNext();
    bool run(const Pending& p);
    bool send(const QString& line, int* code, QString* text);
    bool readReply(int* code, QString* text);
    bool expect(const QString& line, std::initializer_list<int> good);
    QTcpSocket* openPassive();
    bool transfer(const QString& line, QIODevice* out, QIODevice* in, QByteArray* listing);
    void setState(State s);
    bool fail(const QString& why);

    QTcpSocket* m_ctrl;
    QQueue<Pending> m_queue;
    Pending m_current;
    State m_state = Unconnected;
    QString m_error;
    int m_nextId = 1;
    int m_timeoutMs = 15000;
    bool m_scheduled = false;
};
