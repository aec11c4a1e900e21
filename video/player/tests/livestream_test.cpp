// The live players' unit queue: buffer sizes, the display clock and the
// backlog limit.
#include "LiveStream.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LiveStream, UnitBuffersGrowInPowersOfTwoFrom128KiB)
{
    struct Case {
        // A length that fills a capacity exactly stays in it: 131072 keeps 131072, one byte more
        // doubles it to 262144, and 3 MiB rounds up to 4 MiB.
        int64_t length, capacity;
    } cases[] = {{1, 131072}, {131072, 131072}, {131073, 262144}, {3145728, 4194304}};
    for (const Case& c : cases)
        EXPECT_EQ(LiveStream::unitCapacity(c.length), c.capacity) << c.length;
}

TEST(LiveStream, BacklogBeyondTheLimitIsDroppedWithTheArrivingUnit)
{
    LiveStream live;
    inArg_t arg;
    LiveStream::Config config;
    config.queueLimit = 50;
    live.configure(arg, config);
    const std::vector<char> unit(100, 1);
    // The backlog is compared before the unit is added: push 51 sees 50 waiting and passes, push
    // 52 sees 51 and empties the queue.
    for (int i = 0; i < 51; ++i)
        EXPECT_TRUE(live.push(unit.data(), int(unit.size()), 0.04f));
    EXPECT_EQ(live.queued(), 51u) << "queued as the 51st while 50 were waiting";
    EXPECT_FALSE(live.push(unit.data(), int(unit.size()), 0.04f));
    EXPECT_EQ(live.queued(), 0u) << "the live edge: backlog and arriving unit gone";
    // The queue is empty here, so the backlog limit cannot be what refuses these two.
    EXPECT_FALSE(live.push(nullptr, 10, 0.04f));
    EXPECT_FALSE(live.push(unit.data(), 0, 0.04f));
}

TEST(LiveStream, FirstPictureWaitsForTheNetworkCache)
{
    LiveStream live;
    inArg_t arg;
    LiveStream::Config config;
    config.netcacheMs = 1000;
    live.configure(arg, config);
    EXPECT_EQ(live.firstDisplayTime(), 0.0);
    // Readings on both sides of the push bracket its exact moment; the 1000 ms cache counts as 1.0
    // on this clock.
    const double before = LiveStream::now();
    const std::vector<char> unit(10, 1);
    ASSERT_TRUE(live.push(unit.data(), 10, 0.04f));
    const double after = LiveStream::now();
    EXPECT_GE(live.firstDisplayTime(), before + 1.0);
    EXPECT_LE(live.firstDisplayTime(), after + 1.0);
    // Without a limit the queue keeps everything.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(live.push(unit.data(), 10, 0.04f));
    // The first unit plus the 200 from the loop.
    EXPECT_EQ(live.queued(), 201u);
}
