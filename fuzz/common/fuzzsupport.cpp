#include "fuzzsupport.h"

#include <QtGlobal>

#include <cpl_error.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace fuzzsupport {

namespace {

void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
void dropGdalMessage(CPLErr, CPLErrorNum, const char*) {}

struct Scratch
{
    std::string path;
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/suitefuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz scratch folder");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string& scratchFolder()
{
    static Scratch scratch;
    return scratch.path;
}

std::string writeScratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

int loopbackListener(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("fuzz loopback listener");
        std::abort();
    }
    *port = ntohs(a.sin_port);
    return fd;
}

void writeAll(int fd, const uint8_t* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = write(fd, data + sent, size - sent);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

void quietLogs()
{
    static const bool once = [] {
        qInstallMessageHandler(dropQtMessage);
        CPLSetErrorHandler(dropGdalMessage);
        return true;
    }();
    (void)once;
}

} // namespace fuzzsupport
