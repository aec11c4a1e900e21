/*
 * Keeps a list of running threads and a count of the sockets on each, both guarded by one mutex.
 * getThread builds the set on its first call and raises a count, so each call needs one matching
 * releaseThread or the thread goes on looking busy. The destructor asks the threads to stop and
 * waits a limited time for each.
 */
#include "csocketthreadpool.h"

#include <QThread>

CSocketThreadPool* CSocketThreadPool::instance()
{
    static CSocketThreadPool pool;
    return &pool;
}

CSocketThreadPool::~CSocketThreadPool()
{
    for (QThread* t : qAsConst(m_order))
        stopThread(t);
    m_order.clear();
    m_load.clear();
}

void CSocketThreadPool::stopThread(QThread* thread)
{
    thread->exit(0);
    if (thread->wait(3000))
        delete thread;
    // A thread that does not stop is left running rather than destroyed under itself.
}

void CSocketThreadPool::createThreads()
{
    for (int i = 0; i < m_limit; ++i) {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("SocketThread%1").arg(i));
        m_order << t;
        m_load.insert(t, 0);
        t->start(QThread::InheritPriority);
    }
}

QThread* CSocketThreadPool::getThread()
{
    QMutexLocker lock(&m_mutex);
    if (!m_initialised) {
        m_mode = m_mode == 1 ? 1 : 0;
        m_limit = 10;
        createThreads();
        m_initialised = true;
    }
    if (m_mode == 0) {
        QThread* best = nullptr;
        // The strict comparison lets the earliest thread in m_order win a tie.
        for (QThread* t : qAsConst(m_order))
            if (!best || uint(m_load.value(t)) < uint(m_load.value(best)))
                best = t;
        ++m_load[best];
        return best;
    }
    for (QThread* t : qAsConst(m_order)) {
        if (uint(m_load.value(t)) < uint(m_limit)) {
            ++m_load[t];
            return t;
        }
    }
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("SocketThread%1").arg(m_order.size()));
    m_order << t;
    m_load.insert(t, 1);
    t->start(QThread::InheritPriority);
    return t;
}

void CSocketThreadPool::releaseThread(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_load.find(thread);
    if (it == m_load.end())
        return;
    if (it.value() > 0)
        --it.value();
    // Mode 1 gives up a thread once it is empty, but keeps the last one. The thread leaves both
    // containers before it is stopped, so neither holds a pointer to a deleted thread.
    if (m_mode == 1 && it.value() == 0 && m_load.size() > 1) {
        m_load.erase(it);
        m_order.removeOne(thread);
        stopThread(thread);
    }
}

int CSocketThreadPool::load(QThread* thread) const
{
    QMutexLocker lock(&m_mutex);
    // -1 marks an unknown thread; 0 is a known one without sockets.
    return m_load.value(thread, -1);
}

QList<QThread*> CSocketThreadPool::threads() const
{
    QMutexLocker lock(&m_mutex);
    return m_order;
}

void CSocketThreadPool::setMode(int mode)
{
    QMutexLocker lock(&m_mutex);
    m_mode = mode;
}
