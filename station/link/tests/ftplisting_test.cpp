// The FTP client's LIST answer reader.
#include "skylooklink/ftpsession.h"

#include <gtest/gtest.h>

TEST(FtpListing, ReadsUnixLinesAndRefusesOverlongOnes)
{
    // The name alone fills the bound, so any line that puts a prefix before it is too long.
    const QString longName(FtpSession::kMaxListLine, QLatin1Char('n'));
    const QByteArray listing = "drwxr-xr-x 1 owner group 4096 Dec 17 08:30 DCIM\r\n"
                               "total 12\n"
                               "lrwxrwxrwx 1 a b 7 Dec 17 08:30 link -> target\r\n"
                               "-rw-r--r-- 1 ftp ftp 123456 Jan  1  2024 name with spaces.jpg\n"
                               "-rw-r--r-- 1 ftp ftp 1 Jan  1  2024 "
                               + longName.toUtf8() + "\n";
    const QList<FtpEntry> entries = FtpSession::parseListing(listing);
    // Five lines give three entries: the "total 12" line and the overlong one are dropped. The
    // link keeps its own name, without the " -> target" part.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].isDir);
    EXPECT_EQ(entries[0].name, QStringLiteral("DCIM"));
    EXPECT_EQ(entries[1].name, QStringLiteral("link"));
    EXPECT_TRUE(entries[2].isFile);
    EXPECT_EQ(entries[2].size, 123456);
    EXPECT_EQ(entries[2].name, QStringLiteral("name with spaces.jpg"));
    // A name just short of the bound is still read.
    FtpEntry e;
    const QString prefix = QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Jan  1  2024 ");
    // The name is cut so that prefix and name together make exactly kMaxListLine characters, the
    // longest line accepted; the next call exceeds that by the prefix length.
    EXPECT_TRUE(FtpSession::parseListLine(prefix + longName.left(FtpSession::kMaxListLine - prefix.size()), &e));
    EXPECT_FALSE(FtpSession::parseListLine(prefix + longName, &e));
}
