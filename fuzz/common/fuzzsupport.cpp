#include "fuzzsupport.h"

#include <QtGlobal>

#include <cpl_error.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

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
