// The forward targets' failure path: a media server that resets its
// connection loses four packets in a row and is dropped at the fifth; the
// dropped target stays listed (its socket closed) until it is dismissed.
#include "loopback.h"
#include "pushtargets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <unistd.h>

using streamclient::PushTargets;

TEST(PushTargets, FourLostPacketsThenTheTargetIsDropped)
{
    int port = 0;
    const int listener = loopback::bindFree(SOCK_STREAM, &port);
    ASSERT_GE(listener, 0);

    std::atomic<bool> stop{false};
    PushTargets targets(&stop);
    ASSERT_EQ(targets.invite("server", "127.0.0.1", port), 1);
    // The server takes the hello and resets the connection.
    const int server = loopback::acceptWithin(listener, 5000);
    ASSERT_GE(server, 0);
    char hello[40];
    ASSERT_TRUE(loopback::readExact(server, hello, sizeof hello, 5000));
    loopback::resetAndClose(server);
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
    EXPECT_EQ(targets.invite("server", "127.0.0.1", port), 0);
    EXPECT_EQ(targets.bye("server"), 0);
    EXPECT_EQ(targets.count(), 0);
}
