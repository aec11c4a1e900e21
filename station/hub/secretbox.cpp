/*
 * Turns short secrets into text that can be stored and back again, using one key file per user.
 * protect and unprotect both take the lock, fetch the file's key through loadKey and derive two
 * sub-keys from it, one for the key stream and one for the tag. The key is read or made on first
 * need and then kept in memory until setKeyFile drops it.
 */
#include "skylookhub/secretbox.h"

#include "skylookcommon/checkedwrite.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

const char kPrefix[] = "enc1:";
constexpr int kNonce = 16;
constexpr int kTag = 32;

// Guards g_keyFile and g_key. loadKey does not lock, so its callers must already hold this; the
// mutex is not recursive, so locking again inside would deadlock.
QMutex g_lock;
QString g_keyFile;
QByteArray g_key;

QString defaultKeyFile()
{
    const QString env = qEnvironmentVariable("SKYLOOK_KEY_FILE");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/skylook/secret.key");
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::system()->bounded(256));
    return b;
}

// Reads the key, making it (owner read/write only) when there is none.
QByteArray loadKey()
{
    if (!g_key.isEmpty())
        return g_key;
    if (g_keyFile.isEmpty())
        g_keyFile = defaultKeyFile();
    QFile f(g_keyFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray k = QByteArray::fromHex(f.readAll().trimmed());
        // A file that does not decode to 32 bytes counts as no key and is left as it is: replacing
        // it would make everything protected with the former key unreadable.
        if (k.size() == 32)
            g_key = k;
        else
            qWarning() << "SecretBox: unusable key file" << g_keyFile;
        return g_key;
    }
    const QFileInfo info(g_keyFile);
    if (!QDir().mkpath(info.absolutePath())) {
        qWarning() << "SecretBox: cannot create" << info.absolutePath();
        return {};
    }
    QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner);
    const QByteArray k = randomBytes(32);
    QString error;
    if (!CheckedWrite::writeWhole(g_keyFile, k.toHex() + '\n', &error,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning() << "SecretBox: cannot write" << g_keyFile << error;
        return {};
    }
    // Kept only once the file is written; otherwise values could be protected with a key that is
    // lost when the process ends.
    g_key = k;
    return g_key;
}

QByteArray mac(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray subKey(const QByteArray& key, const char* label) { return mac(key, label); }

QByteArray keyStream(const QByteArray& key, const QByteArray& nonce, int n)
{
    QByteArray out;
    // Each block is the 32-byte MAC of nonce and big-endian counter. For n = 40, blocks 0 and 1
    // give 64 bytes, cut to 40. Changing the counter's byte order would make stored values
    // unreadable.
    for (quint32 block = 0; out.size() < n; ++block) {
        QByteArray counter(4, '\0');
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        out += mac(key, nonce + counter);
    }
    out.truncate(n);
    return out;
}

// Serves both directions, since XOR with the same stream undoes itself; the stream must be at
// least as long as the data.
QByteArray xorWith(QByteArray data, const QByteArray& stream)
{
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return data;
}

} // namespace

namespace SecretBox {

QString keyFile()
{
    QMutexLocker l(&g_lock);
    return g_keyFile.isEmpty() ? defaultKeyFile() : g_keyFile;
}

void setKeyFile(const QString& path)
{
    QMutexLocker l(&g_lock);
    g_keyFile = path;
    g_key.clear();
}

bool isProtected(const QString& text) { return text.startsWith(QLatin1String(kPrefix)); }

QString protect(const QString& secret)
{
    if (secret.isEmpty())
        return {};
    QMutexLocker l(&g_lock);
    const QByteArray key = loadKey();
    if (key.isEmpty())
        return {};
    // A fresh nonce for each call keeps two secrets from sharing a key stream, and makes the same
    // secret give a different text each time.
    const QByteArray nonce = randomBytes(kNonce);
    const QByteArray plain = secret.toUtf8();
    const QByteArray cipher = xorWith(plain, keyStream(subKey(key, "enc"), nonce, plain.size()));
    const QByteArray tag = mac(subKey(key, "tag"), nonce + cipher);
    // A 10-byte secret gives 16 + 10 + 32 = 58 bytes, so 80 base64 characters after the 5 of the
    // prefix.
    return QLatin1String(kPrefix) + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

QString unprotect(const QString& text, bool* ok)
{
    if (ok)
        *ok = true;
    if (!isProtected(text))
        return text;
    auto fail = [&] {
        if (ok)
            *ok = false;
        return QString();
    };
    const QByteArray raw = QByteArray::fromBase64(text.mid(int(strlen(kPrefix))).toLatin1());
    // Fewer than 48 bytes cannot hold nonce and tag, and the cipher length computed below would
    // turn negative.
    if (raw.size() < kNonce + kTag)
        return fail();
    QMutexLocker l(&g_lock);
    const QByteArray key = loadKey();
    if (key.isEmpty())
        return fail();
    const QByteArray nonce = raw.left(kNonce);
    const QByteArray cipher = raw.mid(kNonce, raw.size() - kNonce - kTag);
    const QByteArray tag = raw.right(kTag);
    const QByteArray want = mac(subKey(key, "tag"), nonce + cipher);
    // Collects the differences of all 32 bytes without leaving early, so the time taken does not
    // tell where the first mismatch lies.
    unsigned char diff = 0;
    for (int i = 0; i < kTag; ++i)
        diff |= static_cast<unsigned char>(tag[i] ^ want[i]);
    if (diff != 0) {
        qWarning() << "SecretBox: a protected value does not match this user's key";
        return fail();
    }
    return QString::fromUtf8(xorWith(cipher, keyStream(subKey(key, "enc"), nonce, cipher.size())));
}

} // namespace SecretBox
