// Settings of the camera link that are protocol constants shared with the
// cameras rather than code: the CRC seed of both frame checksums.
#pragma once

#include <QtGlobal>

class QSettings;

namespace LinkConfig {

// Default seed; stations and cameras must agree on it.
constexpr quint16 kDefaultCrcSeed = 0xFFFF;

// The seed new camera sockets use.
quint16 crcSeed();
void setCrcSeed(quint16 seed);

// Reads "LINK_CONFIG/crcSeed" (decimal or 0x-prefixed hex) when present.
// Returns false, and keeps the current seed, for a value that is not a 16-bit number.
bool load(QSettings& settings);

} // namespace LinkConfig
