// Creates Engine's implementations by name (whole name, case-sensitive):
// "EngineContext", "OSGWindow" (the 3D window), "ObjectProperty". Any other
// name, "ListAttrib" included, gives null. The result points at the
// interface (IEngineContext, IOsgtWindow, IObjectProperty): cast it to that
// type. The caller owns it.
#pragma once

#include <engine/EngineExport.h>

#include <string>

namespace e3d {

class ENGINE_EXPORT EngineFactory
{
public:
    static void* Create(const std::string& name);
};

class ENGINE_EXPORT CommandFactory
{
};

} // namespace e3d
