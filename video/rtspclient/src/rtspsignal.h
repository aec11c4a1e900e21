// RTSP/1.0 signalling shared by the two RTSP sessions: URL parsing, request
// texts with Basic and Digest authorisation, reply reading, the SDP
// description, the SETUP reply and the RTCP receiver report.
#pragma once

#include <atomic>
#include <mutex>
#include <stdint.h>
#include <string>

namespace streamclient {

// Parts of an "rtsp://" URL. The request URL is the URL with any
// "user:password@" removed, so credentials never travel in a request line;
// user and password are %-decoded.
struct RtspUrl {
    std::string host;
    int port = 554;
    std::string user;
    std::string password;
    bool hasCredentials = false;
    std::string requestUrl;
};

// False for a URL that does not begin with "rtsp://", credentials without
// ":" or with a broken %-escape, a user name with control characters or
// quotes, an empty or over-long host, or a port outside 1..65535.
bool parseRtspUrl(const char* url, RtspUrl* out);

// IPv4 address of a dotted address or host name; false when none.
bool resolveIpv4(const std::string& host, uint32_t* addressNetworkOrder);

std::string md5Hex(const void* data, size_t length);
std::string base64Encode(const void* data, size_t length);

// The description results; false when the description has no usable video
// track (no "m=video", no setup URL, or with requireH264 no H.264 rtpmap).
struct SdpResult {
    std::string contentBase;
    std::string contentLocation;
    std::string sessionControl;
    std::string setupUrl;
    std::string encodingName;
};
bool parseSdp(const std::string& reply, const std::string& requestUrl, bool requireH264,
              SdpResult* out);

// Values read from a SETUP reply. The session identifier runs to ";" or
// white space (RFC 2326); serverRtcpPort is 0 without a usable server_port.
struct SetupResult {
    std::string session;
    int timeout = 0; // 0 when the reply names none
    int serverRtcpPort = 0;
};
bool parseSetupReply(const std::string& reply, SetupResult* out);

// Receiver statistics kept from the RTP sequence numbers (RFC 3550 A.3).
class RtpReceptionStats {
public:
    // Takes one received RTP packet (header at least 12 bytes).
    void onPacket(const uint8_t* packet, int length);
    // Fills the 60-byte receiver report with source description. senderSsrc
    // (null: the last packet's SSRC) and lastSr are copied as given.
    void buildReport(uint8_t out[60], const uint8_t* senderSsrc, const uint8_t* lastSr);

private:
    std::mutex m_lock;
    uint8_t m_ssrc[4] = {};
    bool m_seen = false;
    uint32_t m_baseSeq = 0;
    uint16_t m_maxSeq = 0;
    uint32_t m_cycles = 0;
    uint32_t m_received = 0;
    uint32_t m_expectedPrior = 0;
    uint32_t m_receivedPrior = 0;
};

// One RTSP connection with the requests of a session. Not thread-safe: the
// session uses it from one thread at a time.
class RtspSignalling {
public:
    // userAgent goes in every request; firstCSeq is the first CSeq value.
    RtspSignalling(const char* userAgent, int firstCSeq, const std::atomic<bool>* stop);
    ~RtspSignalling();

    // Parses the URL; the record's credentials are used unless the URL has its
    // own. False also for a user name that cannot go into a header.
    bool setUrl(const char* url, const char* user, const char* password);
    const RtspUrl& url() const { return m_url; }

    // Connects within timeoutMs; the socket stays non-blocking.
    bool connectTo(int timeoutMs, int bufferSize);
    int socket() const { return m_fd; }
    void closeConnection();

    // Sends a request and reads its reply (the one with its CSeq). extraHeaders
    // end in "\r\n". On "401 Unauthorized" it answers the challenge (Basic or
    // Digest, the scheme named in any case), and once more when a second
    // challenge brings a new nonce; every later request carries the
    // authorisation. Returns the status code, -1 on a connection failure.
    int request(const char* method, const std::string& uri, const std::string& extraHeaders,
                std::string* reply, int firstByteTimeoutMs = 3000);
    // Sends a request without reading its reply; false when not sent whole.
    bool sendOnly(const char* method, const std::string& uri, const std::string& extraHeaders);

    // One RTSP message (header and Content-Length body): its length, -1 on a
    // failure, a malformed or over-long message or the stop flag.
    int readMessage(std::string* message, int firstByteTimeoutMs);

    // Exact-length helpers with 10 ms readiness waits; bytes moved or -1.
    int recvN(void* buffer, int n, int passes = 150);
    bool sendAll(const void* data, int length, int timeoutMs = 2000);

    int cseq() const { return m_cseq; }
    bool authorised() const { return m_scheme != None; }
    bool usedDigest() const { return m_scheme == Digest; }

    static constexpr int kMaxHeader = 16384;
    static constexpr int kMaxBody = 65535;

private:
    enum Scheme { None, Basic, Digest };
    std::string buildRequest(const char* method, const std::string& uri,
                             const std::string& extraHeaders);
    std::string authorizationLine(const char* method, const std::string& uri) const;
    bool answerChallenge(const std::string& reply);
    // Reads messages until the reply with this CSeq; its status code or -1.
    int readReply(int cseq, std::string* reply, int firstByteTimeoutMs);
    static constexpr int kMaxStaleReplies = 8;
    // Appends what arrives until the connection is quiet for quietMs.
    void readUntilQuiet(std::string* message, int quietMs);

    std::string m_userAgent;
    int m_cseq;
    const std::atomic<bool>* m_stop;
    RtspUrl m_url;
    int m_fd = -1;
    Scheme m_scheme = None;
    std::string m_realm;
    std::string m_nonce;
};

} // namespace streamclient
