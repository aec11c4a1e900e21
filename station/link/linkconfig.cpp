/*
 * Holds one process-wide checksum seed in an atomic, so a thread can read it while setCrcSeed or a
 * valid settings value replaces it.
 */
#include "skylooklink/linkconfig.h"

#include <QDebug>
#include <QSettings>
#include <atomic>

namespace {
std::atomic<quint16> g_seed{LinkConfig::kDefaultCrcSeed};
}

namespace LinkConfig {

quint16 crcSeed() { return g_seed.load(); }

void setCrcSeed(quint16 seed) { g_seed.store(seed); }

bool load(QSettings& settings)
{
    const QString key = QStringLiteral("LINK_CONFIG/crcSeed");
    if (!settings.contains(key))
        return true;
    const QString text = settings.value(key).toString().trimmed();
    bool ok = false;
    // Base 0 reads 0x1D0F as hex, but also a leading zero as octal: 010 gives 8.
    const uint v = text.toUInt(&ok, 0);
    if (!ok || v > 0xFFFF) {
        qWarning() << "LinkConfig: crcSeed is not a 16-bit number:" << text;
        return false;
    }
    setCrcSeed(quint16(v));
    return true;
}

} // namespace LinkConfig
