// Progress of long work (tile conversion, feature reading): the work calls
// reportProgress as it advances and stops when the callback asks it to.
// Callbacks may be called from worker threads.
#pragma once

#include <earth/Export.h>

#include <osg/Referenced>

#include <atomic>
#include <string>

namespace earth {

class EARTH_EXPORT ProgressCallback : public osg::Referenced
{
public:
    ProgressCallback() = default;

    // current of total done, in stage currentStage (from 0) of totalStages.
    // True asks the work to stop; this one answers whether cancel() was called.
    virtual bool reportProgress(double current, double total, unsigned currentStage = 0, unsigned totalStages = 1,
                                const std::string& message = std::string());

    void cancel() { _canceled = true; }
    bool isCanceled() const { return _canceled; }

protected:
    ~ProgressCallback() override = default;

private:
    std::atomic<bool> _canceled{false};
};

} // namespace earth
