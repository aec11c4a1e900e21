// GDAL set-up shared by the library's GDAL users (inside the library only).
#pragma once

#include <cpl_error.h>

#include <string>

namespace earth {
namespace gdal {

// GDALAllRegister, once per process.
void registerAll();

// While it lives, GDAL's errors are kept for text() instead of printed:
// callers put the text into their own message.
class QuietErrors
{
public:
    QuietErrors()
    {
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    // The last error's text; empty when there was none.
    std::string text() const { return CPLGetLastErrorMsg(); }
    // ": <text>" or empty, to end a message with.
    std::string suffix() const { return text().empty() ? std::string() : ": " + text(); }
};

} // namespace gdal
} // namespace earth
