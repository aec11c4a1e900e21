/*
 * Sends a stored H.264 file as RTP to targets that can come and go. Open copies the path and
 * callback and starts the file thread, which reads one unit at a time, cuts it into packets if it
 * is long, pushes these to the target list and pauses. Sequence number and timestamp are touched
 * by that thread alone, while m_stop is shared with the caller and the target list. Close must
 * raise m_stop before it joins, or it would wait for the end of the file.
 */
#include "CH264_To_Rtp.h"

#include "sessionsupport.h"

#include <cstring>

#include <unistd.h>

using streamclient::trace;

namespace {
const uint32_t kTimestampStep = 3600; // 90 kHz at 25 units a second
const uint32_t kSsrc = 10;
const int kHeader = 12;
} // namespace

CH264_To_Rtp::CH264_To_Rtp() : m_targets(&m_stop) {}

// Covers a session freed without Close: a std::thread that is still joinable when destroyed ends
// the process.
CH264_To_Rtp::~CH264_To_Rtp()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

int CH264_To_Rtp::Open(rtspcli_t* /*handle*/, Rtsp_inArg_t* args)
{
    if (!args || !args->url[0])
        return -1;
    if (strlen(args->url) > size_t(kMaxPath)) {
        trace("push: file path too long\r\n");
        return -1;
    }
    m_path = args->url;
    m_eventCallback = args->eventCallback;
    m_userData = args->userData;
    m_stop = false;
    try {
        m_thread = std::thread(&CH264_To_Rtp::fileThread, this);
    } catch (const std::system_error&) {
        return -1;
    }
    return 0;
}

int CH264_To_Rtp::Close()
{
    m_stop = true;
    trace("Close  0\r\n");
    if (m_thread.joinable())
        m_thread.join();
    trace("Close  1\r\n");
    // Cleared only after the join, when the file thread can no longer push to a target.
    m_targets.clear();
    return 1;
}

int CH264_To_Rtp::Invite(char* id, char* ip, int port)
{
    trace("Invite,ID:%s,%s:%d\r\n", id ? id : "", ip ? ip : "", port);
    return m_targets.invite(id, ip, port);
}

int CH264_To_Rtp::Bye(char* id)
{
    const int left = m_targets.bye(id);
    if (left == 0 && id)
        trace("callid bye err!\r\n%s\r\n", id);
    else
        trace("callid bye successe!\r\n");
    return left;
}

void CH264_To_Rtp::sendPacket(const uint8_t* packet, int length)
{
    m_targets.push(packet, length);
}

// Waits 8 * 5 ms = 40 ms, one unit's share at 25 a second, in slices so that a stop is noticed
// after about 5 ms.
void CH264_To_Rtp::sleepUnit()
{
    for (int i = 0; i < 8 && !m_stop; ++i)
        usleep(5000);
}

void CH264_To_Rtp::sendUnit(const Nalu& nalu)
{
    uint8_t packet[kHeader + 2 + kMaxPiece];
    auto header = [&](bool marker) {
        packet[0] = 0x80;
        packet[1] = uint8_t((marker ? 0x80 : 0) | 96);
        packet[2] = uint8_t(m_sequence >> 8);
        packet[3] = uint8_t(m_sequence);
        ++m_sequence;
        for (int i = 0; i < 4; ++i) {
            packet[4 + i] = uint8_t(m_timestamp >> (24 - 8 * i));
            packet[8 + i] = uint8_t(kSsrc >> (24 - 8 * i));
        }
    };
    const uint8_t* unit = nalu.buf.data();
    m_timestamp += kTimestampStep;
    if (nalu.length <= kMaxPiece) {
        header(true);
        packet[kHeader] = uint8_t(nalu.referenceLevel | nalu.type);
        memcpy(packet + kHeader + 1, unit + 1, size_t(nalu.length - 1));
        sendPacket(packet, kHeader + nalu.length);
    } else {
        // The unit's first byte is left out of the body, because the two bytes before each
        // fragment carry its bits. A unit of 3000 bytes has a body of 2999, sent as 1400, 1400 and
        // 199.
        const int body = nalu.length - 1;
        int pieces = body / kMaxPiece + (body % kMaxPiece ? 1 : 0);
        // A single fragment may not carry both the start and the end bit.
        const bool splitLast = pieces == 1;
        // This holds only for a unit of 1401 bytes, whose body of 1400 goes out as 1399 bytes and
        // 1.
        if (splitLast)
            pieces = 2;
        int offset = 1;
        for (int i = 0; i < pieces; ++i) {
            const bool last = i + 1 == pieces;
            int piece = last ? nalu.length - offset : kMaxPiece;
            if (splitLast)
                piece = i == 0 ? body - 1 : 1;
            trace("---------------t:%d,k:%d,last:%d\r\n", i, nalu.length / kMaxPiece,
                  nalu.length % kMaxPiece);
            header(last);
            packet[kHeader] = uint8_t(nalu.referenceLevel | 28);
            packet[kHeader + 1] = uint8_t((i == 0 ? 0x80 : 0) | (last ? 0x40 : 0) | nalu.type);
            memcpy(packet + kHeader + 2, unit + offset, size_t(piece));
            sendPacket(packet, kHeader + 2 + piece);
            offset += piece;
        }
    }
    sleepUnit();
}

void CH264_To_Rtp::fileThread()
{
    streamclient::SessionThreadMark mark(this);
    FILE* file = fopen(m_path.c_str(), "rb");
    Nalu nalu;
    if (!file) {
        // Reported as the end of the file rather than ending the process.
        trace("open file error\n");
    } else {
        try {
            nalu.buf.assign(size_t(kMaxUnit) + 4, 0);
        } catch (const std::bad_alloc&) {
            trace("AllocNALU: n->buf\r\n");
            // An empty buffer skips the loop below, so a failed allocation also ends with the
            // file-sent event.
            nalu.buf.clear();
        }
    }
    while (file && !nalu.buf.empty() && !m_stop) {
        const int r = streamclient::readAnnexbUnit(file, nalu, &m_stop);
        if (r < 1) {
            if (!m_stop)
                trace("h264 read err!!! \r\n");
            break;
        }
        // sendUnit copies length - 1 bytes, which for an empty unit would turn into a huge size.
        if (nalu.length > 0)
            sendUnit(nalu);
        if (feof(file))
            break;
    }
    trace("---------------------------\r\n");
    if (file)
        fclose(file);
    m_targets.closeSockets();
    // Reported only when the thread ended by itself; after a stop the caller is already closing
    // the session.
    if (!m_stop && m_eventCallback)
        m_eventCallback(RTSP_EVENT_FILE_SENT, m_userData);
    trace("taskthread_signal  1\r\n");
}
