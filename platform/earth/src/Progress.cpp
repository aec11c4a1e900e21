/*
 * The base progress report ignores its figures and returns what isCanceled() says.
 */
#include <earth/Progress.h>

namespace earth {

bool ProgressCallback::reportProgress(double, double, unsigned, unsigned, const std::string&)
{
    return isCanceled();
}

} // namespace earth
