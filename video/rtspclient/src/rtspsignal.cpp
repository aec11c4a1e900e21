/*
 * Speaks the client side of RTSP over one TCP connection and reads what the server answers. setUrl
 * splits the address and credentials, connectTo opens the socket, and request sends a method,
 * finds the reply with its CSeq and repeats it with an Authorization line after a 401. The free
 * functions turn DESCRIBE and SETUP replies into the values a session needs. RtpReceptionStats
 * stands apart from the connection: it counts RTP packets under its own lock and builds RTCP
 * receiver reports from them.
 */
#include "rtspsignal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace streamclient {

namespace {

bool startsWith(const std::string& s, size_t at, const char* prefix)
{
    // compare shortens the range at the end of s, so a text shorter than the prefix is simply
    // unequal. A position beyond the end of s would throw.
    return s.compare(at, strlen(prefix), prefix) == 0;
}

bool equalsNoCase(const std::string& a, const char* b)
{
    const size_t n = strlen(b);
    if (a.size() != n)
        return false;
    // The casts matter: tolower is undefined for negative char values, which bytes above 0x7f can
    // be.
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(const std::string& s)
{
    // The two ends move towards each other and stop when they meet, so a text of spaces only gives
    // an empty string.
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Every value of header `name` in the message's header part, in order.
std::vector<std::string> headerValues(const std::string& message, const char* name)
{
    std::vector<std::string> values;
    // The search stops at the empty line, so a body line that looks like a header is not taken for
    // one.
    size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos)
        end = message.size();
    // Starting after the first line break skips the status line.
    size_t pos = message.find('\n');
    while (pos != std::string::npos && pos < end) {
        const size_t start = pos + 1;
        size_t next = message.find('\n', start);
        const size_t lineEnd = next == std::string::npos ? message.size() : next;
        const std::string line = message.substr(start, lineEnd - start);
        const size_t colon = line.find(':');
        // Only the first colon separates name from value, so a URL as the value stays whole. trim
        // also removes the carriage return left at the line end.
        if (colon != std::string::npos && equalsNoCase(trim(line.substr(0, colon)), name))
            values.push_back(trim(line.substr(colon + 1)));
        pos = next;
    }
    return values;
}

std::string headerValue(const std::string& message, const char* name)
{
    // When a header is repeated, the first one counts; a missing header and an empty one look the
    // same to the caller.
    auto v = headerValues(message, name);
    return v.empty() ? std::string() : v.front();
}

// Whether a challenge names `scheme` (compared without case, RFC 7235).
bool challengeScheme(const std::string& challenge, const char* scheme)
{
    const size_t n = strlen(scheme);
    // The name must be followed by white space or the end of the text, so a longer scheme name
    // that merely begins with Digest does not match.
    return challenge.size() >= n && equalsNoCase(challenge.substr(0, n), scheme)
           && (challenge.size() == n || isspace(static_cast<unsigned char>(challenge[n])));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes %XX escapes (RFC 3986); false for a "%" not followed by two hex digits.
bool percentDecode(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out->push_back(in[i]);
            continue;
        }
        // Both digits must lie inside the text: in "%40" the last index is 2 and the result is
        // "@", while "%4" is refused.
        const int hi = i + 2 < in.size() ? hexDigit(in[i + 1]) : -1;
        const int lo = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(char(hi * 16 + lo));
        // The loop's own step moves past the percent sign, this one past the two digits.
        i += 2;
    }
    return true;
}

// A user name goes between quotes into a header line: no control characters,
// quotes or backslashes.
bool isPlainUser(const std::string& user)
{
    // A quote or a line break in the name would end the quoted field or the header line early and
    // change the request.
    for (unsigned char c : user)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return false;
    return true;
}

// The quoted value of `key="..."` in a challenge; empty when missing.
std::string quotedParam(const std::string& text, const char* key)
{
    const std::string k = std::string(key) + "=\"";
    const size_t at = text.find(k);
    if (at == std::string::npos)
        return {};
    const size_t b = at + k.size();
    // A value without its closing quote counts as missing.
    const size_t e = text.find('"', b);
    return e == std::string::npos ? std::string() : text.substr(b, e - b);
}

// The value after `key` in an SDP section: leading spaces removed, up to the line end.
bool sdpValue(const std::string& text, size_t keyAt, size_t keyLength, std::string* value)
{
    // keyAt is where the key was found and keyLength its length, so 10 for "a=control:". Only
    // spaces are skipped, so an empty value does not run on into the next line.
    size_t b = keyAt + keyLength;
    while (b < text.size() && text[b] == ' ')
        ++b;
    size_t e = text.find_first_of("\r\n", b);
    if (e == std::string::npos)
        e = text.size();
    *value = text.substr(b, e - b);
    return true;
}

std::string joinUrl(const std::string& base, const std::string& control)
{
    if (!base.empty() && base.back() == '/')
        return base + control;
    return base + "/" + control;
}

// --- MD5 (RFC 1321) ---
struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    // n must lie between 1 and 31, as a shift by 32 would be undefined; the amounts in R run from
    // 4 to 23.
    static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    // Mixes one 64-byte block into the state. Blocks must come in message order, since each starts
    // from the state the previous one left.
    void block(const uint8_t* p)
    {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
            0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
            0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
            0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
            0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
            0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
            0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
            0xeb86d391};
        static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        // The words are put together byte by byte in little-endian order, so the result does not
        // depend on the host's byte order or on the alignment of p.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[i * 4]) | (uint32_t(p[i * 4 + 1]) << 8)
                   | (uint32_t(p[i * 4 + 2]) << 16) | (uint32_t(p[i * 4 + 3]) << 24);
        uint32_t A = a, B = b, C = c, D = d;
        // Four rounds of 16 steps, each with its own mixing function and its own order of message
        // words. In the second round step 16 takes word (5 * 16 + 1) % 16 = 1 and step 17 word 6.
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (B & C) | (~B & D);
                g = i;
            } else if (i < 32) {
                f = (D & B) | (~D & C);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = B ^ C ^ D;
                g = (3 * i + 5) % 16;
            } else {
                f = C ^ (B | ~D);
                g = (7 * i) % 16;
            }
            // The old D is saved because the next lines shift the four registers along by one; it
            // becomes the new A.
            const uint32_t t = D;
            D = C;
            C = B;
            B = B + rotl(A + f + K[i] + m[g], R[i]);
            A = t;
        }
        // The block's result is added to the state it started from rather than replacing it, as
        // MD5 requires.
        a += A;
        b += B;
        c += C;
        d += D;
    }
};

} // namespace

std::string md5Hex(const void* data, size_t length)
{
    Md5 md5;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 64 <= length; i += 64)
        md5.block(p + i);
    // Zero-filled, so that the padding between the 0x80 byte and the length needs no code of its
    // own.
    uint8_t tail[128] = {};
    const size_t rest = length - i;
    memcpy(tail, p + i, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes must follow the rest. With 55 bytes left that is 55 + 1
    // + 8 = 64 and one block is enough; with 56 a second one is needed.
    const size_t tailLength = rest < 56 ? 64 : 128;
    // The length is given in bits and stored lowest byte first in the last 8 bytes of the final
    // block.
    const uint64_t bits = uint64_t(length) * 8;
    for (int k = 0; k < 8; ++k)
        tail[tailLength - 8 + k] = uint8_t(bits >> (8 * k));
    md5.block(tail);
    if (tailLength == 128)
        md5.block(tail + 64);
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t word : {md5.a, md5.b, md5.c, md5.d})
        for (int k = 0; k < 4; ++k) {
            // The digest is printed from the lowest byte of each word upwards, matching the order
            // in which the message words were loaded.
            const uint8_t byte = uint8_t(word >> (8 * k));
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    return hex;
}

std::string base64Encode(const void* data, size_t length)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    for (size_t i = 0; i < length; i += 3) {
        // Three bytes become a 24-bit number and then four 6-bit indexes; bytes past the end count
        // as zero. A single byte "M" (0x4D) gives the indexes 19 and 16 and so "TQ==".
        const uint32_t v = (uint32_t(p[i]) << 16) | (i + 1 < length ? uint32_t(p[i + 1]) << 8 : 0)
                           | (i + 2 < length ? uint32_t(p[i + 2]) : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < length ? table[(v >> 6) & 63] : '=';
        out += i + 2 < length ? table[v & 63] : '=';
    }
    return out;
}

bool parseRtspUrl(const char* url, RtspUrl* out)
{
    static const char kScheme[] = "rtsp://";
    // Without the terminator that sizeof counts. The comparison is exact, so a scheme in capitals
    // is refused.
    const size_t schemeLength = sizeof kScheme - 1;
    if (!url || strncmp(url, kScheme, schemeLength) != 0)
        return false;
    const std::string s(url);
    // A URL goes into request lines: control characters or spaces in it
    // would change the request.
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7f)
            return false;
    RtspUrl r;
    size_t hostStart = schemeLength;
    const size_t at = s.find('@', schemeLength);
    const size_t firstSlash = s.find('/', schemeLength);
    // An "@" behind the first slash belongs to the path and does not mark credentials.
    if (at != std::string::npos && (firstSlash == std::string::npos || at < firstSlash)) {
        const std::string credentials = s.substr(schemeLength, at - schemeLength);
        // The first colon separates the two parts, so a password may contain further colons. The
        // credentials u:p%40q give user "u" and password "p@q".
        const size_t colon = credentials.find(':');
        if (colon == std::string::npos)
            return false;
        // Reserved characters of a user name or password come %-escaped.
        if (!percentDecode(credentials.substr(0, colon), &r.user)
            || !percentDecode(credentials.substr(colon + 1), &r.password) || !isPlainUser(r.user))
            return false;
        r.hasCredentials = true;
        hostStart = at + 1;
    }
    size_t hostEnd = s.find('/', hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = s.size();
    const std::string hostPort = s.substr(hostStart, hostEnd - hostStart);
    const size_t colon = hostPort.rfind(':');
    // Without a colon the position is npos and substr returns the whole text; the port then keeps
    // the value it has in a new RtspUrl.
    r.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = hostPort.substr(colon + 1);
        // At most five digits reach atoi, so it cannot overflow; the range is checked afterwards,
        // since 99999 still has five.
        if (digits.empty() || digits.size() > 5
            || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        r.port = atoi(digits.c_str());
        if (r.port < 1 || r.port > 65535)
            return false;
    }
    // An unescaped "@" in the password ends up here, as the credentials were cut at the first one;
    // the URL is then refused.
    if (r.host.empty() || r.host.size() > 255
        || r.host.find_first_of(" \t\r\n@") != std::string::npos)
        return false;
    // Requests carry the URL without the credentials. The result is copied out only at the end, so
    // a refused URL leaves the caller's structure unchanged.
    r.requestUrl = std::string(kScheme) + s.substr(hostStart);
    *out = r;
    return true;
}

bool resolveIpv4(const std::string& host, uint32_t* addressNetworkOrder)
{
    in_addr a{};
    // A numeric address is used directly; only a name goes to the resolver, which blocks and does
    // not look at the stop flag.
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
        *addressNetworkOrder = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // The first IPv4 address of the list is taken and the others are not tried.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return false;
    *addressNetworkOrder = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return true;
}

bool parseSdp(const std::string& reply, const std::string& requestUrl, bool requireH264,
              SdpResult* out)
{
    SdpResult r;
    // SDP starts after the empty line; a reply without one was cut off and is refused.
    const size_t headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return false;
    const std::string body = reply.substr(headerEnd + 4);
    r.contentBase = headerValue(reply, "Content-Base");
    r.contentLocation = headerValue(reply, "Content-Location");

    const size_t firstMedia = body.find("m=");
    // The part before the first media section; a control attribute found there applies to the
    // session as a whole. Without a media section substr takes the whole body.
    const std::string sessionPart = body.substr(0, firstMedia);
    const size_t sessionControl = sessionPart.find("a=control:");
    if (sessionControl != std::string::npos)
        sdpValue(sessionPart, sessionControl, 10, &r.sessionControl);

    const size_t video = body.find("m=video");
    if (video == std::string::npos)
        return false;
    // The media section ends where the next one starts, so that attributes of an audio track are
    // not taken for the video's.
    const size_t nextMedia = body.find("\nm=", video + 1);
    const std::string media =
        body.substr(video, nextMedia == std::string::npos ? std::string::npos : nextMedia - video);

    // Order of preference for the base of relative control URLs: Content-Base, then
    // Content-Location, then the request URL.
    const std::string* bases[] = {&r.contentBase, &r.contentLocation, &requestUrl};
    auto firstBase = [&]() -> std::string {
        for (const std::string* b : bases)
            if (!b->empty())
                return *b;
        return {};
    };
    std::string control;
    const size_t controlAt = media.find("a=control:");
    if (controlAt != std::string::npos)
        sdpValue(media, controlAt, 10, &control);
    // A missing control or "*" means the whole presentation: the session's control URL is used if
    // it names something, otherwise the base itself.
    if (control.empty() || control == "*") {
        r.setupUrl = !r.sessionControl.empty() && r.sessionControl != "*"
                         ? (startsWith(r.sessionControl, 0, "rtsp") ? r.sessionControl
                                                                     : joinUrl(firstBase(), r.sessionControl))
                         : firstBase();
    } else if (startsWith(control, 0, "rtsp")) {
        r.setupUrl = control;
    } else {
        // A relative control such as trackID=1 is appended to the base with one slash between them
        // if the base does not end in one.
        const std::string base = firstBase();
        if (!base.empty())
            r.setupUrl = joinUrl(base, control);
    }
    if (r.setupUrl.empty())
        return false;

    const size_t rtpmap = media.find("a=rtpmap:");
    if (rtpmap != std::string::npos) {
        // In "a=rtpmap:96 H264/90000" the first slash ends the name and the last space before it
        // begins it, which gives "h264" after the change to lower case.
        const size_t slash = media.find('/', rtpmap + 9);
        const size_t space = slash == std::string::npos ? std::string::npos : media.rfind(' ', slash);
        if (space != std::string::npos && space > rtpmap)
            for (size_t i = space + 1; i < slash; ++i)
                r.encodingName += char(tolower(static_cast<unsigned char>(media[i])));
    }
    // The name comes from the first rtpmap line of the video section; without such a line it is
    // empty and is refused here too.
    if (requireH264 && r.encodingName != "h264")
        return false;
    *out = r;
    return true;
}

bool parseSetupReply(const std::string& reply, SetupResult* out)
{
    const std::string session = headerValue(reply, "Session");
    if (session.empty())
        return false;
    SetupResult r;
    // Only the part before the parameters is the identifier: "1234;timeout=60" gives session
    // "1234" and timeout 60.
    r.session = session.substr(0, session.find_first_of("; \t"));
    const size_t timeout = session.find("timeout=");
    if (timeout != std::string::npos)
        r.timeout = atoi(session.c_str() + timeout + 8);
    const std::string transport = headerValue(reply, "Transport");
    const size_t sp = transport.find("server_port=");
    if (sp != std::string::npos) {
        const char* v = transport.c_str() + sp + 12;
        const int rtp = atoi(v);
        const char* dash = strchr(v, '-');
        const char* end = strchr(v, ';');
        // The dash counts only inside this parameter. In "server_port=5000;ssrc=1-2" it stands
        // behind the semicolon, so 5000 is taken as a single port and RTCP becomes 5001.
        if (dash && (!end || dash < end))
            r.serverRtcpPort = atoi(dash + 1);
        else if (rtp > 0)
            r.serverRtcpPort = rtp + 1; // a single port names RTP; RTCP follows it
        // 0 stands for an unknown RTCP port and covers values that are not a port number.
        if (r.serverRtcpPort < 1 || r.serverRtcpPort > 65535)
            r.serverRtcpPort = 0;
    }
    if (r.session.empty())
        return false;
    *out = r;
    return true;
}

// --- receiver report ---

void RtpReceptionStats::onPacket(const uint8_t* packet, int length)
{
    // The fixed RTP header has 12 bytes, with the sequence number at offset 2 and the SSRC at
    // offset 8.
    if (length < 12)
        return;
    const uint16_t seq = uint16_t((packet[2] << 8) | packet[3]);
    std::lock_guard<std::mutex> guard(m_lock);
    memcpy(m_ssrc, packet + 8, 4);
    ++m_received;
    if (!m_seen) {
        m_seen = true;
        // The first packet sets the start from which the expected number of packets is counted.
        m_baseSeq = seq;
        m_maxSeq = seq;
        return;
    }
    // Arithmetic modulo 65536 keeps the order over a wrap: after 65535 the number 2 is 3 ahead,
    // and being smaller it also adds a cycle. A late packet, one behind the highest, gives 65535;
    // it counts as received but does not move the maximum.
    const uint16_t ahead = uint16_t(seq - m_maxSeq);
    if (ahead > 0 && ahead < 3000) { // in order, possibly after a gap
        if (seq < m_maxSeq)
            ++m_cycles;
        m_maxSeq = seq;
    }
}

// Fills a compound RTCP packet: a receiver report of 32 bytes and a source description of 28. Each
// call also closes a counting interval, so the loss fraction covers the time since the previous
// call, and an additional call shortens the next interval.
void RtpReceptionStats::buildReport(uint8_t out[60], const uint8_t* senderSsrc,
                                    const uint8_t* lastSr)
{
    memset(out, 0, 60);
    uint8_t ssrc[4];
    uint32_t fraction = 0;
    int32_t cumulative = 0;
    uint32_t cycles, maxSeq;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Without a given SSRC the one from the latest RTP packet is reported.
        memcpy(ssrc, senderSsrc ? senderSsrc : m_ssrc, 4);
        cycles = m_cycles;
        maxSeq = m_maxSeq;
        if (m_seen) {
            // Wraps make up the upper 16 bits. With first number 65534, highest 2 and one cycle,
            // 65538 - 65534 + 1 = 5 packets were expected.
            const uint32_t extended = (m_cycles << 16) | m_maxSeq;
            const uint32_t expected = extended - m_baseSeq + 1;
            const int64_t lost = int64_t(expected) - int64_t(m_received);
            // The field is a signed 24-bit number, so the value is held within its range.
            // Duplicates can make it negative.
            cumulative = lost > 0x7FFFFF ? 0x7FFFFF : (lost < -0x800000 ? -0x800000 : int32_t(lost));
            const uint32_t expectedInterval = expected - m_expectedPrior;
            const uint32_t receivedInterval = m_received - m_receivedPrior;
            const int64_t lostInterval = int64_t(expectedInterval) - int64_t(receivedInterval);
            if (expectedInterval > 0 && lostInterval > 0)
                fraction = uint32_t((lostInterval << 8) / expectedInterval);
            // An interval in which everything was lost gives 256, which would become 0 in the
            // single byte.
            if (fraction > 255)
                fraction = 255;
            // Saved for the next report, whose interval starts here.
            m_expectedPrior = expected;
            m_receivedPrior = m_received;
        }
    }
    // Version 2 with one report block; 201 is the receiver report type. The length counts 32-bit
    // words minus one, so 7 stands for 32 bytes.
    out[0] = 0x81;
    out[1] = 201;
    out[3] = 7;
    // The reporter's own SSRC. The source description below must carry the same four bytes, since
    // it describes this source.
    out[4] = 0x44, out[5] = 0x33, out[6] = 0x22, out[7] = 0x11;
    memcpy(out + 8, ssrc, 4);
    out[12] = uint8_t(fraction);
    out[13] = uint8_t(uint32_t(cumulative) >> 16);
    out[14] = uint8_t(uint32_t(cumulative) >> 8);
    out[15] = uint8_t(cumulative);
    out[16] = uint8_t(cycles >> 8), out[17] = uint8_t(cycles);
    out[18] = uint8_t(maxSeq >> 8), out[19] = uint8_t(maxSeq);
    out[23] = 117; // interarrival jitter
    // Without a sender report the field stays zero from the memset, which RTCP defines as none
    // received.
    if (lastSr)
        memcpy(out + 24, lastSr, 4);
    // The source description: type 202 with one chunk, and length 6 for 7 words or 28 bytes.
    out[32] = 0x81;
    out[33] = 202;
    out[35] = 6;
    out[36] = 0x44, out[37] = 0x33, out[38] = 0x22, out[39] = 0x11;
    out[40] = 1;
    // The length of the text copied below; both must change together, and so must the packet
    // length if the text outgrows the padding. Bytes 57 to 59 stay zero and end the item list.
    out[41] = 15;
    memcpy(out + 42, "MS-20170601CAVC", 15);
}

// --- connection and requests ---

RtspSignalling::RtspSignalling(const char* userAgent, int firstCSeq, const std::atomic<bool>* stop)
    : m_userAgent(userAgent), m_cseq(firstCSeq), m_stop(stop)
{
}

RtspSignalling::~RtspSignalling() { closeConnection(); }

bool RtspSignalling::setUrl(const char* url, const char* user, const char* password)
{
    if (!parseRtspUrl(url, &m_url))
        return false;
    // Credentials inside the URL take precedence over the separate arguments; a null argument
    // counts as empty.
    if (!m_url.hasCredentials) {
        m_url.user = user ? user : "";
        m_url.password = password ? password : "";
    }
    // The URL's own user was checked while parsing; this catches a name that came as an argument.
    return isPlainUser(m_url.user);
}

void RtspSignalling::closeConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Marks the connection as closed, so that the destructor or a new connectTo does not close the
    // number again.
    m_fd = -1;
}

bool RtspSignalling::connectTo(int timeoutMs, int bufferSize)
{
    closeConnection();
    uint32_t address = 0;
    if (!resolveIpv4(m_url.host, &address))
        return false;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    // Set before connecting, because TCP settles the window scaling for the receive buffer during
    // the handshake.
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(m_url.port));
    a.sin_addr.s_addr = address;
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        closeConnection();
        return false;
    }
    pollfd p{m_fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // Writable alone is not success; the pending socket error tells whether the connection was
    // established. The socket stays non-blocking, which is why the reads and writes below poll
    // first.
    if (poll(&p, 1, timeoutMs) <= 0 || getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0
        || error != 0) {
        closeConnection();
        return false;
    }
    return true;
}

// Returns n when everything arrived, a smaller count when the passes ran out, and -1 on a stop, an
// error or the end of the connection. A pass is one wait of up to 10 ms with at most one read, so
// many small pieces use up passes too.
int RtspSignalling::recvN(void* buffer, int n, int passes)
{
    if (n <= 0)
        return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int got = 0;
    for (int pass = 0; pass < passes && got < n; ++pass) {
        if (m_stop && *m_stop)
            return -1;
        pollfd pf{m_fd, POLLIN, 0};
        if (poll(&pf, 1, 10) <= 0)
            continue;
        const ssize_t r = recv(m_fd, p + got, size_t(n - got), 0);
        if (r == 0)
            return -1;
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return -1;
        }
        got += int(r);
    }
    return got;
}

// The time-out applies to each wait for room, not to the whole text, so a slow peer that keeps
// reading is not cut off.
bool RtspSignalling::sendAll(const void* data, int length, int timeoutMs)
{
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    while (sent < length) {
        if (m_stop && *m_stop)
            return false;
        pollfd pf{m_fd, POLLOUT, 0};
        if (poll(&pf, 1, timeoutMs) <= 0)
            return false;
        const ssize_t r = ::send(m_fd, p + sent, size_t(length - sent), MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        sent += int(r);
    }
    return true;
}

// Reads one complete message, header and body, and returns its size, or -1 when it stays
// incomplete or exceeds the limits.
int RtspSignalling::readMessage(std::string* message, int firstByteTimeoutMs)
{
    message->clear();
    if (m_fd < 0)
        return -1;
    // Wait for the first byte in short steps so that a stop is seen.
    for (int waited = 0;; waited += 10) {
        if (m_stop && *m_stop)
            return -1;
        pollfd pf{m_fd, POLLIN, 0};
        if (poll(&pf, 1, 10) > 0)
            break;
        if (waited >= firstByteTimeoutMs)
            return -1;
    }
    // The header is taken up to its empty line only, so that media data that
    // follows it stays on the connection.
    char peek[2048];
    int idle = 0;
    // The text must end exactly with the empty line; bytes are added one at a time below so that
    // the end is not overrun.
    while (message->size() < 4 || message->compare(message->size() - 4, 4, "\r\n\r\n") != 0) {
        if (m_stop && *m_stop)
            return -1;
        pollfd pf{m_fd, POLLIN, 0};
        if (poll(&pf, 1, 10) <= 0) {
            // About 1.5 seconds without data in the middle of a header ends the attempt; each
            // arrival starts the count anew.
            if (++idle > 150)
                return -1;
            continue;
        }
        idle = 0;
        // MSG_PEEK leaves the data in the socket. Only the bytes found to belong to the header are
        // then removed by the second recv.
        const ssize_t r = recv(m_fd, peek, sizeof peek, MSG_PEEK);
        if (r == 0)
            return -1;
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return -1;
        }
        int take = 0;
        while (take < r) {
            message->push_back(peek[take++]);
            const size_t n = message->size();
            if (n >= 4 && message->compare(n - 4, 4, "\r\n\r\n") == 0)
                break;
        }
        // These bytes were just seen in the queue, so anything but the full count is treated as an
        // error.
        if (recv(m_fd, peek, size_t(take), 0) != take)
            return -1;
        if (message->size() > size_t(kMaxHeader))
            return -1;
    }
    const std::string length = headerValue(*message, "Content-Length");
    if (length.empty())
        return int(message->size());
    // Signs, spaces and more than six digits are refused before atoi, which keeps the value free
    // of overflow.
    if (length.size() > 6 || length.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int bodyLength = atoi(length.c_str());
    if (bodyLength > kMaxBody)
        return -1;
    const size_t headerLength = message->size();
    // The body is received straight into the enlarged string. A length of 0 also passes, because
    // recvN returns 0 for it at once.
    message->resize(headerLength + size_t(bodyLength));
    if (recvN(&(*message)[headerLength], bodyLength) != bodyLength)
        return -1;
    return int(message->size());
}

void RtspSignalling::readUntilQuiet(std::string* message, int quietMs)
{
    char buffer[4096];
    // Limits what is added to kMaxBody bytes, so that a server that keeps sending cannot hold the
    // loop.
    const size_t limit = message->size() + size_t(kMaxBody);
    while (message->size() < limit) {
        pollfd pf{m_fd, POLLIN, 0};
        if (poll(&pf, 1, quietMs) <= 0)
            return;
        // The end of the connection and an error both end the body here; what was read so far is
        // kept.
        const ssize_t r = recv(m_fd, buffer, std::min(sizeof buffer, limit - message->size()), 0);
        if (r <= 0)
            return;
        message->append(buffer, size_t(r));
    }
}

std::string RtspSignalling::authorizationLine(const char* method, const std::string& uri) const
{
    (void)uri;
    const RtspUrl& u = m_url;
    if (m_scheme == Basic) {
        const std::string joined = u.user + ":" + u.password;
        return "Authorization: Basic " + base64Encode(joined.data(), joined.size()) + "\r\n";
    }
    if (m_scheme == Digest) {
        const std::string a1 = u.user + ":" + m_realm + ":" + u.password;
        // The same URL goes into the hash and into the uri field below, since the server computes
        // its check from that field. It is the URL without credentials, whichever URI the request
        // line names.
        const std::string a2 = std::string(method) + ":" + u.requestUrl;
        const std::string ha1 = md5Hex(a1.data(), a1.size());
        const std::string ha2 = md5Hex(a2.data(), a2.size());
        // The Digest form without qop: MD5 over HA1, nonce and HA2 joined by colons.
        const std::string all = ha1 + ":" + m_nonce + ":" + ha2;
        return "Authorization: Digest username=\"" + u.user + "\", realm=\"" + m_realm
               + "\", nonce=\"" + m_nonce + "\", uri=\"" + u.requestUrl + "\", response=\""
               + md5Hex(all.data(), all.size()) + "\"\r\n";
    }
    return {};
}

// Uses up one CSeq per call. Each line in extraHeaders must bring its own line end, as the last
// "\r\n" here is the empty line that closes the header.
std::string RtspSignalling::buildRequest(const char* method, const std::string& uri,
                                         const std::string& extraHeaders)
{
    char head[64];
    snprintf(head, sizeof head, " RTSP/1.0\r\nCSeq: %d\r\n", m_cseq++);
    return std::string(method) + " " + uri + head + authorizationLine(method, uri)
           + "User-Agent: " + m_userAgent + "\r\n" + extraHeaders + "\r\n";
}

// Sends without waiting for an answer; the answer then stays on the connection, and a later
// readReply skips it by its CSeq.
bool RtspSignalling::sendOnly(const char* method, const std::string& uri,
                              const std::string& extraHeaders)
{
    const std::string text = buildRequest(method, uri, extraHeaders);
    return m_fd >= 0 && sendAll(text.data(), int(text.size()));
}

// Stores the scheme, realm and nonce that authorizationLine uses from then on. True means that
// repeating the request makes sense.
bool RtspSignalling::answerChallenge(const std::string& reply)
{
    if (m_url.user.empty())
        return false;
    // A Digest challenge is preferred: it never shows the password. A server
    // that renews its nonce challenges again with the new one; the nonce in
    // use refused once more means the credentials are wrong.
    for (const std::string& challenge : headerValues(reply, "WWW-Authenticate")) {
        if (challengeScheme(challenge, "Digest")) {
            const std::string nonce = quotedParam(challenge, "nonce");
            if (m_scheme == Digest && nonce == m_nonce)
                return false;
            m_realm = quotedParam(challenge, "realm");
            m_nonce = nonce;
            m_scheme = Digest;
            return true;
        }
    }
    // Reached without a Digest challenge. Basic was already refused, or Digest was in use before,
    // so there is nothing new to try.
    if (m_scheme != None)
        return false;
    for (const std::string& challenge : headerValues(reply, "WWW-Authenticate"))
        if (challengeScheme(challenge, "Basic")) {
            m_scheme = Basic;
            return true;
        }
    return false;
}

int RtspSignalling::readReply(int cseq, std::string* reply, int firstByteTimeoutMs)
{
    // Replies to requests given up earlier (a keep-alive cut short by its
    // time-out or by a stop) may still come first: skipped by their CSeq.
    for (int stale = 0; stale <= kMaxStaleReplies; ++stale) {
        if (readMessage(reply, firstByteTimeoutMs) <= 0)
            return -1;
        int code = 0;
        // Only the status code is stored, so a result of 1 means the line really begins as an RTSP
        // reply.
        if (sscanf(reply->c_str(), "RTSP/%*d.%*d %d", &code) != 1)
            return -1;
        const std::string replyCSeq = headerValue(*reply, "CSeq");
        // A reply without a CSeq cannot be matched and is taken as the answer to this request.
        if (replyCSeq.empty() || atoi(replyCSeq.c_str()) == cseq)
            return code;
    }
    return -1;
}

// Returns the status code, which may be an error code such as 404, or -1 when no valid reply came.
// The caller has to compare with 200 itself.
int RtspSignalling::request(const char* method, const std::string& uri,
                            const std::string& extraHeaders, std::string* reply,
                            int firstByteTimeoutMs)
{
    // The first challenge is answered, and one more when it brings a new nonce.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read before sending, because buildRequest increments the counter. A repeated request
        // gets a new number.
        const int cseq = m_cseq;
        if (!sendOnly(method, uri, extraHeaders))
            return -1;
        const int code = readReply(cseq, reply, firstByteTimeoutMs);
        if (code < 0)
            return -1;
        // Some cameras send the description without a Content-Length; nothing
        // else flows on the connection yet, so what follows is the body.
        if (code == 200 && strcmp(method, "DESCRIBE") == 0
            && headerValue(*reply, "Content-Length").empty())
            readUntilQuiet(reply, 200);
        // A 401 reaches the caller when the credentials are refused or the third attempt fails;
        // otherwise the loop sends again with the new Authorization line.
        if (code != 401 || attempt == 2 || !answerChallenge(*reply))
            return code;
    }
    return -1;
}

} // namespace streamclient
