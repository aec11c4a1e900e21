// The download manager's sums over several cameras and its relays.
#include "skylooklink/cftpdownloadmanage.h"

#include <gtest/gtest.h>

namespace {
struct Sum
{
    qlonglong done, total;
    QString text;
    // EXPECT_EQ on sums needs this comparison.
    bool operator==(const Sum& o) const { return done == o.done && total == o.total && text == o.text; }
};
} // namespace

TEST(FtpDownLoadManage, SumsAndRelays)
{
    CFtpDownLoadManage manage;
    QList<Sum> sums;
    // Manager and receiver share the test's thread, so the lambda has run by the time a slot call
    // returns and no event loop is needed.
    QObject::connect(&manage, &CFtpDownLoadManage::signal_DownloadProgress,
                     [&](qlonglong d, qlonglong t, QString text) { sums << Sum{d, t, text}; });

    manage.slot_updateProgress("10.0.0.1", 1, 4, "a");
    EXPECT_EQ(sums.last(), (Sum{0, 0, "a"})) << "no records: sums stay 0";

    manage.addCamera("10.0.0.1");
    manage.addCamera("10.0.0.2");
    struct Step
    {
        QString host;
        qlonglong done, total;
        Sum expect;
        bool emits;
    };
    // The rows build on each other. 1 of 4 plus 2 of 10 gives 3 of 14; the first camera's 4 then
    // replaces its 1, giving 6 of 14. A done value of -1 is a marker and is not summed: it comes
    // out as -1/-1 for the next file, as -1/-2 for a complete run, and not at all with total 3.
    const QList<Step> steps = {
        {"10.0.0.1", 1, 4, {1, 4, "t"}, true},
        {"10.0.0.2", 2, 10, {3, 14, "t"}, true},
        {"10.0.0.1", 4, 4, {6, 14, "t"}, true},
        {"10.0.0.9", 5, 5, {6, 14, "t"}, true},   // unknown camera: sums unchanged
        {"10.0.0.1", -1, -1, {-1, -1, "t"}, true}, // next file
        {"10.0.0.1", -1, 0, {-1, -2, "t"}, true},  // run complete
        {"10.0.0.1", -1, 3, {}, false},            // nothing
    };
    for (const Step& s : steps) {
        const int before = sums.size();
        manage.slot_updateProgress(s.host, s.done, s.total, "t");
        // Counting the emissions catches a missing signal as well as a doubled one.
        ASSERT_EQ(sums.size(), before + (s.emits ? 1 : 0)) << qPrintable(s.host) << s.done;
        if (s.emits)
            EXPECT_EQ(sums.last(), s.expect) << qPrintable(s.host) << s.done;
    }

    QList<int> numbers;
    QObject::connect(&manage, &CFtpDownLoadManage::signal_FtpUPdateNo,
                     [&](QString, int a, int b, int c, int d) { numbers = {a, b, c, d}; });
    // Four different values, so a swapped argument in the relay would show.
    manage.slot_FtpUPdateNo("10.0.0.1", 1, 2, 3, 4);
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4}));
    int percent = 0;
    QObject::connect(&manage, &CFtpDownLoadManage::signal_startUpLoadProgress, [&](QString, int p) { percent = p; });
    manage.slot_upLoadProgress("10.0.0.1", 100);
    EXPECT_EQ(percent, 100);
}
