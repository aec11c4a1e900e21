// The process-wide set of threads that camera sockets live on.
//
// Mode 0 (the one the station uses) starts ten threads at first use and puts
// each new socket on the thread with the fewest sockets. Mode 1 adds threads
// on demand, filling each up to the limit. The pool only counts sockets; it
// never sees them. Calls from several threads are serialised.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>

class QThread;

class CSocketThreadPool
{
public:
    static CSocketThreadPool* instance();

    // A running thread for a new socket; its load rises by one.
    QThread* getThread();
    // A socket on this thread has ended; unknown threads are ignored.
    void releaseThread(QThread* thread);

    // For tests and diagnostics.
    int load(QThread* thread) const;
    QList<QThread*> threads() const;
    void setMode(int mode);

    // The station uses instance(); separate pools exist only in tests.
    CSocketThreadPool() = default;
    ~CSocketThreadPool();

private:
    void createThreads();
    static void stopThread(QThread* thread);

    int m_mode = 0;
    int m_limit = 10;
    // Insertion order decides ties, so keep it apart from the hash.
    QList<QThread*> m_order;
    QHash<QThread*, int> m_load;
    bool m_initialised = false;
    mutable QMutex m_mutex;
};
