// Progress and cancellation of long work (tile visits, feature reads).
// reportProgress may be called from several threads at once.
#pragma once

#include <earth/Export.h>

#include <osg/Referenced>

#include <atomic>
#include <mutex>
#include <string>

namespace earth {

class EARTH_EXPORT ProgressCallback : public osg::Referenced
{
public:
    ProgressCallback() = default;

    // Called with the work done so far; returning true asks the work to
    // stop. The default only answers whether cancel() was called.
    virtual bool reportProgress(double current, double total, unsigned currentStage = 0, unsigned totalStages = 1,
                                const std::string& msg = std::string());

    void cancel() { _canceled = true; }
    bool isCanceled() const { return _canceled; }

    // A message the work leaves for its caller (the reason it stopped).
    std::string message() const;
    void setMessage(const std::string& msg);

protected:
    ~ProgressCallback() override = default;

private:
    std::atomic<bool> _canceled{false};
    mutable std::mutex _mutex;
    std::string _message;
};

} // namespace earth
