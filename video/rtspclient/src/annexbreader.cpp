/*
 * Cuts one NAL unit at a time out of an Annex-B file by reading ahead to the next start code and
 * then seeking back over it. Each call therefore expects the file at a start code, which is where
 * the previous successful call left it.
 */
#include "annexbreader.h"

#include "sessionsupport.h"

#include <cstring>

namespace streamclient {

int readAnnexbUnit(FILE* file, AnnexbUnit& nalu, const std::atomic<bool>* stop)
{
    if (nalu.buf.size() < 4)
        return -1;
    uint8_t* buf = nalu.buf.data();
    if (fread(buf, 1, 3, file) != 3) {
        trace("GetAnnexbNALU: fread err!\n");
        return 0;
    }
    int pos;
    if (buf[0] == 0 && buf[1] == 0 && buf[2] == 1) {
        nalu.startCodeLength = 3;
        pos = 3;
    } else {
        if (fread(buf + 3, 1, 1, file) != 1) {
            trace("GetAnnexbNALU: fread 1 err!\n");
            return 0;
        }
        if (!(buf[0] == 0 && buf[1] == 0 && buf[2] == 0 && buf[3] == 1)) {
            trace("GetAnnexbNALU: FindStartCode3 err!\n");
            return -1;
        }
        nalu.startCodeLength = 4;
        pos = 4;
    }
    int nextCode = 0;
    while (!nextCode) {
        if (stop && *stop) {
            trace("GetAnnexbNALU: exit %d \r\n", pos);
            return 0;
        }
        const int c = getc(file);
        if (c == EOF) {
            trace("GetAnnexbNALU: feof \r\n");
            break;
        }
        // The buffer holds the unit's own start code and the following one during the scan, so
        // both count towards its size.
        if (pos >= int(nalu.buf.size())) {
            trace("GetAnnexbNALU: unit larger than %d bytes\r\n", int(nalu.buf.size()));
            return -1;
        }
        buf[pos++] = uint8_t(c);
        // The four-byte code is tested first; otherwise its leading zero would be counted as the
        // unit's last byte.
        if (pos >= 4 && buf[pos - 4] == 0 && buf[pos - 3] == 0 && buf[pos - 2] == 0 && buf[pos - 1] == 1)
            nextCode = 4;
        else if (pos >= 3 && buf[pos - 3] == 0 && buf[pos - 2] == 0 && buf[pos - 1] == 1)
            nextCode = 3;
    }
    if (nextCode) {
        trace("GetAnnexbNALU: end %d \r\n", pos);
        if (fseeko(file, -nextCode, SEEK_CUR) != 0) {
            trace("GetAnnexbNALU: Cannot fseek in the bit stream file");
            return 0;
        }
    }
    const int taken = pos - nextCode;
    nalu.length = taken - nalu.startCodeLength;
    // Two adjacent start codes give an empty unit: the bytes taken are returned, while forbidden,
    // referenceLevel and type keep their old values.
    if (nalu.length <= 0)
        return taken > 0 ? taken : 0;
    memmove(buf, buf + nalu.startCodeLength, size_t(nalu.length));
    // The bits are masked, not shifted: 0x65 gives referenceLevel 0x60 and type 5.
    nalu.forbidden = buf[0] & 0x80;
    nalu.referenceLevel = buf[0] & 0x60;
    nalu.type = buf[0] & 0x1f;
    return taken;
}

} // namespace streamclient
