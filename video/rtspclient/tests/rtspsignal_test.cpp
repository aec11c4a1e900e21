// RTSP signalling pieces: URL parsing, MD5 and Base64, the SDP description,
// the SETUP reply and the receiver report's loss figures.
#include "loopback.h"
#include "rtspsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

using namespace streamclient;

TEST(RtspSignal, ParsesUrls)
{
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* requestUrl;
    };
    const Case cases[] = {
        {"rtsp://192.168.1.64/live", true, "192.168.1.64", 554, "", "", "rtsp://192.168.1.64/live"},
        {"rtsp://192.168.1.64:8554/live", true, "192.168.1.64", 8554, "", "", "rtsp://192.168.1.64:8554/live"},
        {"rtsp://cam2.local/live", true, "cam2.local", 554, "", "", "rtsp://cam2.local/live"},
        {"rtsp://admin:p:w@10.0.0.1:600/a/b", true, "10.0.0.1", 600, "admin", "p:w", "rtsp://10.0.0.1:600/a/b"},
        {"rtsp://ad%40min:p%3Aw%25%20x@10.0.0.1/live", true, "10.0.0.1", 554, "ad@min", "p:w% x", "rtsp://10.0.0.1/live"},
        {"rtsp://admin:bad%2@10.0.0.1/live", false},
        {"rtsp://admin:bad%zz@10.0.0.1/live", false},
        {"rtsp://a%0D%0AX-Injected:%201:x@10.0.0.1/live", false},
        {"rtsp://a%22b:x@10.0.0.1/live", false},
        {"rtsp://10.0.0.1", true, "10.0.0.1", 554, "", "", "rtsp://10.0.0.1"},
        {"rtsp://admin@10.0.0.1/live", false},
        {"rtsp://10.0.0.1:0/live", false},
        {"rtsp://10.0.0.1:70000/live", false},
        {"rtsp://10.0.0.1:/live", false},
        {"RTSP://10.0.0.1/live", false},
        {"http://10.0.0.1/live", false},
        {"rtsp:///live", false},
        {"rtsp://10.0.0.1/live\r\nX-Injected: 1", false},
        {"rtsp://10.0.0.1/my live", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url);
        RtspUrl u;
        ASSERT_EQ(parseRtspUrl(k.url, &u), k.ok);
        if (!k.ok)
            continue;
        EXPECT_EQ(u.host, k.host);
        EXPECT_EQ(u.port, k.port);
        EXPECT_EQ(u.user, k.user);
        EXPECT_EQ(u.password, k.password);
        EXPECT_EQ(u.requestUrl, k.requestUrl);
    }
}

TEST(RtspSignal, DigestsAndBase64)
{
    EXPECT_EQ(md5Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    const char* longText = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    EXPECT_EQ(md5Hex(longText, strlen(longText)), "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(base64Encode("admin:12345", 11), "YWRtaW46MTIzNDU=");
    EXPECT_EQ(base64Encode("ab", 2), "YWI=");
    const unsigned char high[] = {0xff, 0xfe, 0x80};
    EXPECT_EQ(base64Encode(high, 3), "//6A");
}

TEST(RtspSignal, ReadsDescriptions)
{
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://192.168.1.64/live\r\n\r\n";
    struct Case {
        const char* body;
        bool requireH264;
        bool ok;
        const char* setupUrl;
    };
    const Case cases[] = {
        {"v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n", true, true,
         "rtsp://192.168.1.64/live/trackID=1"},
        {"v=0\r\na=control:rtsp://1.2.3.4/s\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\na=control:*\r\n",
         true, true, "rtsp://1.2.3.4/s"},
        {"v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:a\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
         "a=control:rtsp://9.9.9.9/v\r\n", true, true, "rtsp://9.9.9.9/v"},
        {"v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=control:t\r\n", true, false, ""},
        {"v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=control:t\r\n", false, true,
         "rtsp://192.168.1.64/live/t"},
        {"v=0\r\nm=video 0 RTP/AVP 96\r\na=control:t\r\n", true, false, ""},
        {"v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:t\r\n", false, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        SdpResult r;
        ASSERT_EQ(parseSdp(head + k.body, "rtsp://192.168.1.64/live", k.requireH264, &r), k.ok);
        if (k.ok)
            EXPECT_EQ(r.setupUrl, k.setupUrl);
    }
}

TEST(RtspSignal, ReadsSetupReplies)
{
    struct Case {
        const char* reply;
        bool ok;
        const char* session;
        int timeout;
        int rtcpPort;
    };
    const Case cases[] = {
        {"RTSP/1.0 200 OK\r\nSession: 0A1B2C;timeout=60\r\n\r\n", true, "0A1B2C", 60, 0},
        {"RTSP/1.0 200 OK\r\nsession:   ab-cd;timeout=5\r\nTransport: RTP/AVP;unicast;client_port=25000-25001;"
         "server_port=6970-6971\r\n\r\n", true, "ab-cd", 5, 6971},
        {"RTSP/1.0 200 OK\r\nSession: x.y$z\r\nTransport: RTP/AVP;server_port=7000\r\n\r\n", true, "x.y$z", 0, 7001},
        {"RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", false, "", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply);
        SetupResult r;
        ASSERT_EQ(parseSetupReply(k.reply, &r), k.ok);
        if (!k.ok)
            continue;
        EXPECT_EQ(r.session, k.session);
        EXPECT_EQ(r.timeout, k.timeout);
        EXPECT_EQ(r.serverRtcpPort, k.rtcpPort);
    }
}

TEST(RtspSignal, ReceiverReportCarriesRealLoss)
{
    RtpReceptionStats stats;
    uint8_t packet[12] = {0x80, 96, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    auto feed = [&](int seq) {
        packet[2] = uint8_t(seq >> 8);
        packet[3] = uint8_t(seq);
        stats.onPacket(packet, sizeof packet);
    };
    uint8_t rr[60];
    for (int seq = 65530; seq < 65536 + 10; ++seq)
        if (seq != 65534 && seq != 65536 + 3)
            feed(seq & 0xffff); // 16 expected, 2 lost, one wrap
    stats.buildReport(rr, nullptr, nullptr);
    EXPECT_EQ(rr[0], 0x81);
    EXPECT_EQ(rr[1], 201);
    EXPECT_EQ(rr[3], 7);
    EXPECT_EQ(0, memcmp(rr + 8, "\x01\x02\x03\x04", 4));
    EXPECT_EQ(rr[12], 2 * 256 / 16);
    EXPECT_EQ((rr[13] << 16) | (rr[14] << 8) | rr[15], 2);
    EXPECT_EQ((rr[16] << 8) | rr[17], 1);
    EXPECT_EQ((rr[18] << 8) | rr[19], 9);
    EXPECT_EQ(0, memcmp(rr + 42, "MS-20170601CAVC", 15));

    for (int seq = 10; seq < 20; ++seq)
        feed(seq);
    const uint8_t sr[4] = {9, 8, 7, 6};
    const uint8_t lsr[4] = {5, 6, 7, 8};
    stats.buildReport(rr, sr, lsr);
    EXPECT_EQ(rr[12], 0); // nothing lost since the last report
    EXPECT_EQ((rr[13] << 16) | (rr[14] << 8) | rr[15], 2);
    EXPECT_EQ(0, memcmp(rr + 8, sr, 4));
    EXPECT_EQ(0, memcmp(rr + 24, lsr, 4));
}

namespace {

// An RTSP server on loopback that answers the n-th request with the n-th text
// of its script: "{cseq}" becomes the request's CSeq, "{prev}" the one of the
// request before it; an empty text answers nothing (yet). Keeps the requests.
struct ScriptedServer {
    std::vector<std::string> script;
    std::vector<std::string> requests;
    int fd = -1;
    int port = 0;
    std::thread thread;

    explicit ScriptedServer(std::vector<std::string> replies) : script(std::move(replies))
    {
        fd = loopback::bindFree(SOCK_STREAM, &port);
        thread = std::thread([this] { run(); });
    }
    ~ScriptedServer()
    {
        finish();
        close(fd);
    }
    void finish()
    {
        if (thread.joinable())
            thread.join();
    }
    static std::string replace(std::string text, const std::string& key, const std::string& value)
    {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
        return text;
    }
    void run()
    {
        const int c = loopback::acceptWithin(fd, 5000);
        if (c < 0)
            return;
        std::string pending, previousCSeq;
        char buffer[4096];
        while (requests.size() < script.size()) {
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 3000) <= 0)
                    break;
                const ssize_t r = recv(c, buffer, sizeof buffer, 0);
                if (r <= 0)
                    break;
                pending.append(buffer, size_t(r));
                continue;
            }
            const std::string request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            requests.push_back(request);
            const size_t at = request.find("CSeq: ");
            const std::string cseq = request.substr(at + 6, request.find("\r\n", at) - at - 6);
            const std::string reply =
                replace(replace(script[requests.size() - 1], "{cseq}", cseq), "{prev}", previousCSeq);
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            previousCSeq = cseq;
        }
        // Anything the client sends beyond the script is kept too.
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 300) > 0) {
            const ssize_t r = recv(c, buffer, sizeof buffer, 0);
            if (r > 0)
                requests.emplace_back(buffer, size_t(r));
        }
        close(c);
    }
};

std::string digestResponse(const std::string& method, const std::string& uri, const std::string& nonce)
{
    const std::string a1 = "admin:r:secret", a2 = method + ":" + uri;
    const std::string all = md5Hex(a1.data(), a1.size()) + ":" + nonce + ":" + md5Hex(a2.data(), a2.size());
    return "nonce=\"" + nonce + "\", uri=\"" + uri + "\", response=\"" + md5Hex(all.data(), all.size()) + "\"";
}

const std::string kOk = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Length: 0\r\n\r\n";

std::string challenge(const std::string& scheme, const std::string& nonce)
{
    return "RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\nWWW-Authenticate: " + scheme
           + " realm=\"r\", nonce=\"" + nonce + "\"\r\n\r\n";
}

} // namespace

TEST(RtspSignal, AnswersDigestInAnyCaseAndARenewedNonceOnce)
{
    ScriptedServer server({challenge("digest", "n1"), kOk,                              // DESCRIBE
                           challenge("DIGEST", "n2") /* stale: renewed */, kOk,         // SETUP
                           challenge("Digest", "n2") /* the same nonce again: final */}); // PLAY
    std::atomic<bool> stop{false};
    RtspSignalling rtsp("test", 1, &stop);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port) + "/live";
    ASSERT_TRUE(rtsp.setUrl(url.c_str(), "admin", "secret"));
    ASSERT_TRUE(rtsp.connectTo(2000, 65536));
    std::string reply;
    EXPECT_EQ(rtsp.request("DESCRIBE", url, "", &reply), 200);
    EXPECT_EQ(rtsp.request("SETUP", url, "", &reply), 200);
    EXPECT_EQ(rtsp.request("PLAY", url, "", &reply), 401);
    rtsp.closeConnection();
    server.finish();
    ASSERT_EQ(server.requests.size(), 5u) << "a refused nonce is not tried again";
    EXPECT_EQ(server.requests[0].find("Authorization"), std::string::npos);
    EXPECT_NE(server.requests[1].find(digestResponse("DESCRIBE", url, "n1")), std::string::npos) << server.requests[1];
    EXPECT_NE(server.requests[2].find(digestResponse("SETUP", url, "n1")), std::string::npos) << server.requests[2];
    EXPECT_NE(server.requests[3].find(digestResponse("SETUP", url, "n2")), std::string::npos) << server.requests[3];
    EXPECT_NE(server.requests[4].find(digestResponse("PLAY", url, "n2")), std::string::npos) << server.requests[4];
}

TEST(RtspSignal, ReplyOfAnAbandonedRequestIsNotTakenForTheNext)
{
    // A keep-alive given up before its reply came (time-out or close), then
    // TEARDOWN: its reply comes after the keep-alive's late one.
    ScriptedServer server({"", "RTSP/1.0 454 Session Not Found\r\nCSeq: {prev}\r\nContent-Length: 5\r\n\r\nlate!" + kOk});
    std::atomic<bool> stop{false};
    RtspSignalling rtsp("test", 1, &stop);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port) + "/live";
    ASSERT_TRUE(rtsp.setUrl(url.c_str(), "", ""));
    ASSERT_TRUE(rtsp.connectTo(2000, 65536));
    ASSERT_TRUE(rtsp.sendOnly("GET_PARAMETER", url, "Session: s1\r\n"));
    std::string reply;
    EXPECT_EQ(rtsp.request("TEARDOWN", url, "Session: s1\r\n", &reply), 200);
    EXPECT_NE(reply.find("CSeq: 2\r\n"), std::string::npos) << reply;
}
