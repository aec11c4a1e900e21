/*
 * Checks how the thread pool spreads sockets, by comparing the threads it hands out and their load
 * counts. Each getThread adds one to the load of the thread returned and releaseThread takes one
 * off. Mode 1 gets a pool of its own, so the loads left on the shared instance cannot disturb its
 * counts.
 */
#include "csocketthreadpool.h"

#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

TEST(SocketThreadPool, LeastLoadedThreadFirst)
{
    CSocketThreadPool* pool = CSocketThreadPool::instance();
    QSet<QThread*> seen;
    QThread* first = pool->getThread();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(pool->threads().size(), 10);
    seen << first;
    for (int i = 0; i < 9; ++i)
        seen << pool->getThread();
    EXPECT_EQ(seen.size(), 10) << "ten sockets spread over all ten threads";
    for (QThread* t : pool->threads())
        EXPECT_EQ(pool->load(t), 1);

    QThread* eleventh = pool->getThread();
    EXPECT_EQ(pool->load(eleventh), 2);

    // The eleventh thread holds two sockets, so another is released: its load drops from 1 to 0
    // and it alone is emptiest.
    QThread* other = pool->threads().at(5) == eleventh ? pool->threads().at(6) : pool->threads().at(5);
    pool->releaseThread(other);
    EXPECT_EQ(pool->load(other), 0);
    EXPECT_TRUE(other->isRunning()) << "mode 0 keeps its threads";
    EXPECT_EQ(pool->getThread(), other) << "the emptied thread is chosen next";

    QThread stranger;
    pool->releaseThread(&stranger);
    int total = 0;
    for (QThread* t : pool->threads())
        total += pool->load(t);
    // Ten, one more, one released and one taken again make 11; the stranger changed nothing.
    EXPECT_EQ(total, 11);
}

TEST(SocketThreadPool, OnDemandModeFillsThreadsAndEndsEmptyOnes)
{
    CSocketThreadPool pool;
    pool.setMode(1);
    QThread* first = pool.getThread();
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(pool.getThread(), first) << "filled up to the limit";
    QThread* second = pool.getThread();
    EXPECT_NE(second, first);
    EXPECT_EQ(pool.threads().size(), 10);
    // With the 11 sockets above this makes 100, ten on each of ten threads.
    for (int i = 0; i < 89; ++i)
        pool.getThread();
    EXPECT_EQ(pool.threads().size(), 10);
    QThread* extra = pool.getThread();
    EXPECT_EQ(pool.threads().size(), 11) << "a new thread only when all are full";
    EXPECT_EQ(pool.load(extra), 1);
    pool.releaseThread(extra);
    EXPECT_EQ(pool.threads().size(), 10) << "an emptied thread is ended";
    EXPECT_EQ(pool.load(extra), -1);
}
