/*
 * Runs FTP commands one at a time over a control connection, with a passive data connection for
 * each listing or file. The public calls store a request, return its id and leave the work to
 * runNext(), which a zero timer starts from the event loop. run() then blocks on the sockets until
 * the command ends; commandStarted and commandFinished enclose it. A failed command leaves the
 * queue as it is, so later ones still run. The order needed is connectToHost(), login(), then the
 * file commands.
 */
#include "skylooklink/ftpsession.h"

#include <QDebug>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// A CR or LF in an argument would end the command line early and let the rest go out as a second
// command.
bool hasControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

} // namespace

FtpSession::FtpSession(QObject* parent) : QObject(parent), m_ctrl(new QTcpSocket(this))
{
    // Needed for a signal to carry an FtpEntry through a queued connection.
    qRegisterMetaType<FtpEntry>("FtpEntry");
}

FtpSession::~FtpSession() = default;

int FtpSession::enqueue(Pending p)
{
    p.id = m_nextId++;
    m_queue.enqueue(p);
    if (!m_scheduled) {
        // At most one timer is pending. It fires once the caller is back in the event loop, so the
        // caller has the id before commandStarted names it.
        m_scheduled = true;
        QTimer::singleShot(0, this, &FtpSession::runNext);
    }
    return p.id;
}

int FtpSession::connectToHost(const QString& host, quint16 port)
{
    Pending p;
    p.command = ConnectToHost;
    p.a = host;
    p.port = port;
    return enqueue(p);
}

int FtpSession::login(const QString& user, const QString& password)
{
    Pending p;
    p.command = Login;
    p.a = user;
    p.b = password;
    return enqueue(p);
}

int FtpSession::cd(const QString& dir)
{
    Pending p;
    p.command = Cd;
    p.a = dir;
    return enqueue(p);
}

int FtpSession::list(const QString& dir)
{
    Pending p;
    p.command = List;
    p.a = dir;
    return enqueue(p);
}

// out must be open and must outlive the command, which runs after this call has returned. The same
// holds for the source given to put().
int FtpSession::get(const QString& remotePath, QIODevice* out)
{
    Pending p;
    p.command = Get;
    p.a = remotePath;
    p.device = out;
    return enqueue(p);
}

int FtpSession::put(QIODevice* in, const QString& remotePath)
{
    Pending p;
    p.command = Put;
    p.a = remotePath;
    p.device = in;
    return enqueue(p);
}

int FtpSession::mkdir(const QString& dir)
{
    Pending p;
    p.command = Mkdir;
    p.a = dir;
    return enqueue(p);
}

int FtpSession::close()
{
    Pending p;
    p.command = Close;
    return enqueue(p);
}

void FtpSession::runNext()
{
    // Cleared first, so that a handler queuing a command during this run can set the timer again.
    m_scheduled = false;
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.dequeue();
    m_error.clear();
    emit commandStarted(m_current.id);
    const bool ok = run(m_current);
    const int id = m_current.id;
    // Commands queued from the finished handler run after it, in order.
    if (!m_queue.isEmpty() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &FtpSession::runNext);
    }
    // m_error still holds this command's reason here; the next runNext() clears it.
    emit commandFinished(id, !ok);
    m_current = Pending();
}

void FtpSession::setState(State s)
{
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged(int(s));
}

bool FtpSession::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool FtpSession::readReply(int* code, QString* text)
{
    // A reply ends with a line "ddd text"; "ddd-" lines continue it.
    QString all;
    for (;;) {
        while (!m_ctrl->canReadLine()) {
            if (m_ctrl->bytesAvailable() + all.size() > kMaxReply)
                return fail(QStringLiteral("reply longer than %1 bytes").arg(kMaxReply));
            if (m_ctrl->state() != QAbstractSocket::ConnectedState && m_ctrl->bytesAvailable() == 0)
                return fail(QStringLiteral("connection closed"));
            if (!m_ctrl->waitForReadyRead(m_timeoutMs) && !m_ctrl->canReadLine())
                return fail(QStringLiteral("no answer: ") + m_ctrl->errorString());
        }
        const QString line = QString::fromUtf8(m_ctrl->readLine()).trimmed();
        all += line + '\n';
        if (all.size() > kMaxReply)
            return fail(QStringLiteral("reply longer than %1 bytes").arg(kMaxReply));
        // With "220-Hello" and then "220 Ready", the first line does not end the reply, as its
        // fourth character is '-'. The second does, giving code 220 and both lines as text.
        // Letters in place of the code convert to 0 and fail the test.
        if (line.size() >= 4 && line[3] == ' ' && line.left(3).toInt() >= 100) {
            *code = line.left(3).toInt();
            *text = all.trimmed();
            return true;
        }
        // trimmed() cuts "220 " down to three characters, so a code without text ends the reply as
        // well.
        if (line.size() == 3 && line.toInt() >= 100) {
            *code = line.toInt();
            *text = all.trimmed();
            return true;
        }
    }
}

bool FtpSession::send(const QString& line, int* code, QString* text)
{
    if (m_ctrl->state() != QAbstractSocket::ConnectedState)
        return fail(QStringLiteral("not connected"));
    m_ctrl->write(line.toUtf8() + "\r\n");
    // waitForBytesWritten() also returns false when nothing is left to write, so the remaining
    // count decides.
    if (!m_ctrl->waitForBytesWritten(m_timeoutMs) && m_ctrl->bytesToWrite() > 0)
        return fail(QStringLiteral("cannot send: ") + m_ctrl->errorString());
    // The reply is read before another command can be sent, or answers would be matched to the
    // wrong command.
    return readReply(code, text);
}

bool FtpSession::expect(const QString& line, std::initializer_list<int> good)
{
    int code = 0;
    QString text;
    if (!send(line, &code, &text))
        return false;
    for (int g : good)
        if (code == g)
            return true;
    return fail(text);
}

// Returns a connected socket that the caller must delete, or null with the reason in m_error.
QTcpSocket* FtpSession::openPassive()
{
    int code = 0;
    QString text;
    if (!send(QStringLiteral("PASV"), &code, &text))
        return nullptr;
    // The last two numbers are the port's high and low byte: 4 and 1 give 4 * 256 + 1 = 1025.
    static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch m = numbers.match(text);
    if (code != 227 || !m.hasMatch()) {
        fail(text);
        return nullptr;
    }
    // The data connection goes to the server we talk to, whatever address it names.
    const quint16 port = quint16(m.captured(5).toInt() * 256 + m.captured(6).toInt());
    auto* data = new QTcpSocket(this);
    data->connectToHost(m_ctrl->peerAddress(), port);
    if (!data->waitForConnected(m_timeoutMs)) {
        fail(QStringLiteral("data connection: ") + data->errorString());
        delete data;
        return nullptr;
    }
    return data;
}

// Sends in if it is given; otherwise the received data goes to listing or, without one, to out.
// The server answers twice on the control connection, before and after the data, and both replies
// are read here.
bool FtpSession::transfer(const QString& line, QIODevice* out, QIODevice* in, QByteArray* listing)
{
    QTcpSocket* data = openPassive();
    if (!data)
        return false;
    std::unique_ptr<QTcpSocket> guard(data);
    int code = 0;
    QString text;
    if (!send(line, &code, &text))
        return false;
    if (code != 125 && code != 150)
        return fail(text);

    bool ok = true;
    if (in) {
        while (ok && !in->atEnd()) {
            const QByteArray chunk = in->read(64 * 1024);
            if (chunk.isEmpty())
                break;
            data->write(chunk);
            while (data->bytesToWrite() > 0 && ok)
                ok = data->waitForBytesWritten(m_timeoutMs);
        }
        // Closing marks the end of the file for the server, so it must come before waiting for the
        // final reply.
        data->disconnectFromHost();
        if (data->state() != QAbstractSocket::UnconnectedState)
            data->waitForDisconnected(m_timeoutMs);
    } else {
        for (;;) {
            const QByteArray chunk = data->readAll();
            if (!chunk.isEmpty()) {
                if (listing && listing->size() + chunk.size() > kMaxListing)
                    ok = fail(QStringLiteral("listing longer than %1 bytes").arg(kMaxListing));
                else if (listing)
                    listing->append(chunk);
                else if (out->write(chunk) != chunk.size())
                    ok = fail(QStringLiteral("cannot write: ") + out->errorString());
            }
            if (!ok)
                break;
            // The server closes to mark the end; bytes still buffered are read first.
            if (data->state() != QAbstractSocket::ConnectedState && data->bytesAvailable() == 0)
                break;
            // A failed wait on a closed socket is no time-out: the loop turns once more to collect
            // what is left.
            if (!data->waitForReadyRead(m_timeoutMs) && data->state() == QAbstractSocket::ConnectedState) {
                ok = fail(QStringLiteral("data connection timed out"));
                break;
            }
        }
        data->abort();
    }
    // Read even after a local failure, or the next command would take this reply for its own.
    if (!readReply(&code, &text))
        return false;
    if (code != 226 && code != 250)
        return fail(text);
    return ok;
}

bool FtpSession::run(const Pending& p)
{
    if (hasControl(p.a) || (p.command == Login && hasControl(p.b)))
        return fail(QStringLiteral("control characters in an FTP argument"));
    int code = 0;
    QString text;
    switch (p.command) {
    case ConnectToHost: {
        // Drops an earlier connection with whatever it had buffered, so that the greeting is the
        // first reply read.
        m_ctrl->abort();
        setState(Unconnected);
        m_ctrl->connectToHost(p.a, p.port);
        if (!m_ctrl->waitForConnected(m_timeoutMs))
            return fail(m_ctrl->errorString());
        if (!readReply(&code, &text))
            return false;
        if (code != 220)
            return fail(text);
        setState(Connected);
        return true;
    }
    case Login: {
        if (!send(QStringLiteral("USER ") + p.a, &code, &text))
            return false;
        // A server that answers USER with 230 needs no password, and none is sent.
        if (code == 331 && !send(QStringLiteral("PASS ") + p.b, &code, &text))
            return false;
        if (code != 230)
            return fail(text);
        // Selects binary mode, without which a server may convert line ends inside files.
        if (!expect(QStringLiteral("TYPE I"), {200}))
            return false;
        setState(LoggedIn);
        return true;
    }
    case Cd:
        return expect(QStringLiteral("CWD ") + p.a, {250, 200});
    case Mkdir:
        return expect(QStringLiteral("MKD ") + p.a, {257});
    case List: {
        QByteArray listing;
        const QString line = p.a.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + p.a;
        if (!transfer(line, nullptr, nullptr, &listing))
            return false;
        // Reached after the whole transfer has succeeded, so a failed listing yields no entries.
        for (const FtpEntry& e : parseListing(listing))
            emit listInfo(e);
        return true;
    }
    case Get:
        if (!p.device)
            return fail(QStringLiteral("no target"));
        return transfer(QStringLiteral("RETR ") + p.a, p.device, nullptr, nullptr);
    case Put:
        if (!p.device)
            return fail(QStringLiteral("no source"));
        return transfer(QStringLiteral("STOR ") + p.a, nullptr, p.device, nullptr);
    case Close:
        // The answer to QUIT does not matter: the connection is dropped either way and the command
        // succeeds.
        if (m_ctrl->state() == QAbstractSocket::ConnectedState)
            send(QStringLiteral("QUIT"), &code, &text);
        m_ctrl->abort();
        setState(Unconnected);
        return true;
    case None:
        break;
    }
    return fail(QStringLiteral("unknown command"));
}

QList<FtpEntry> FtpSession::parseListing(const QByteArray& listing)
{
    QList<FtpEntry> entries;
    // Splitting leaves a '\r' at the line's end, which is no part of the name. Lines that are no
    // entry, such as "total 12" or the empty piece after the last '\n', are skipped.
    for (const QByteArray& raw : listing.split('\n')) {
        FtpEntry e;
        if (parseListLine(QString::fromUtf8(raw).remove('\r'), &e))
            entries.append(e);
    }
    return entries;
}

bool FtpSession::parseListLine(const QString& line, FtpEntry* entry)
{
    // The server controls the line's length: bounded before the pattern runs over it.
    if (line.size() > kMaxListLine)
        return false;
    // "drwxr-xr-x 1 owner group 4096 Dec 17 08:30 name with spaces"
    static const QRegularExpression unixLine(QStringLiteral(
        "^([\\-dlbcps])[rwxsStT\\-]{9}\\S*\\s+\\d+\\s+(\\S+)\\s+(\\S+)\\s+(\\d+)\\s+"
        "\\S+\\s+\\d+\\s+[\\d:]+\\s(.+)$"));
    // The sample gives kind 'd', size 4096 and the name "name with spaces". One separator is taken
    // after the time, so further spaces belong to the name.
    const QRegularExpressionMatch m = unixLine.match(line);
    if (!m.hasMatch())
        return false;
    FtpEntry e;
    const QChar kind = m.captured(1).at(0);
    e.isDir = kind == 'd';
    e.isFile = kind == '-';
    e.owner = m.captured(2);
    e.group = m.captured(3);
    e.size = m.captured(4).toLongLong();
    e.name = m.captured(5);
    // A link listed as "current -> v2" becomes "current", with isDir and isFile both false.
    if (kind == 'l') {
        const int arrow = e.name.indexOf(QStringLiteral(" -> "));
        if (arrow > 0)
            e.name.truncate(arrow);
    }
    *entry = e;
    return true;
}
