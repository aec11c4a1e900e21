// The FTP client's LIST answer reader (FtpSession::parseListing): the input
// is the listing as the server's data connection delivers it.
#include "skylooklink/ftpsession.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    const QByteArray listing(reinterpret_cast<const char*>(data), int(size));
    for (const FtpEntry& e : FtpSession::parseListing(listing)) {
        if (e.name.isEmpty() || e.size < 0)
            __builtin_trap();
    }
    return 0;
}
