#include <earth/Progress.h>

namespace earth {

bool ProgressCallback::reportProgress(double, double, unsigned, unsigned, const std::string&)
{
    return isCanceled();
}

std::string ProgressCallback::message() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _message;
}

void ProgressCallback::setMessage(const std::string& msg)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _message = msg;
}

} // namespace earth
