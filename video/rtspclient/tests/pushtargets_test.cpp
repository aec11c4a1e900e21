// The forward targets' failure path: a media server that resets its
// connection loses four packets in a row and is dropped at the fifth; the
// dropped target stays listed (its socket closed) until it is dismissed.
#include "pushtargets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using streamclient::PushTargets;

TEST(PushTargets, FourLostPacketsThenTheTargetIsDropped)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

    std::atomic<bool> stop{false};
    PushTargets targets(&stop);
    ASSERT_EQ(targets.invite("server", "127.0.0.1", ntohs(a.sin_port)), 1);
    // The server takes the hello and resets the connection.
    const int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    char hello[40];
    ASSERT_EQ(recv(server, hello, sizeof hello, MSG_WAITALL), 40);
    linger reset{1, 0};
    setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(server);
    close(listener);
    usleep(50000); // the reset reaches the sender

    const std::vector<uint8_t> packet(100, 0x80);
    std::vector<PushTargets::PushResult> results;
    for (int i = 0; i < 7; ++i)
        results.push_back(targets.push(packet.data(), int(packet.size())));
    const std::vector<PushTargets::PushResult> expected = {
        PushTargets::Pushed,        PushTargets::Pushed, PushTargets::Pushed, PushTargets::Pushed,
        PushTargets::TargetDropped, PushTargets::Pushed, PushTargets::Pushed};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(targets.count(), 1);
    EXPECT_EQ(targets.invite("server", "127.0.0.1", ntohs(a.sin_port)), 0);
    EXPECT_EQ(targets.bye("server"), 0);
    EXPECT_EQ(targets.count(), 0);
}
