// The earth layer's earth-file reader: EarthFile::readMap() on a file
// holding the input (relative layer urls point into the scratch folder).
#include <earth/EarthFile.h>
#include <earth/Map.h>

#include <osg/Notify>
#include <osg/ref_ptr>

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    osg::setNotifyLevel(osg::FATAL);
    const std::string path = fuzzsupport::writeScratch("input.earth", data, size);
    osg::ref_ptr<earth::Map> map = earth::EarthFile::readMap(path);
    return 0;
}
