// Sightline's two controls of the scene hub, single objects registered with
// the hub's player manager when the plug-in is loaded. They add nothing to
// the hub's control base.
#pragma once

#include <scenehub/Control.h>

namespace sightline {

template <class T> class Singleton
{
};

class CXCommonCtrl : public CXControl, public Singleton<CXCommonCtrl>
{
public:
    static CXCommonCtrl* instance();
    void setUp() override {}

private:
    CXCommonCtrl();
};

class CXLoadCtrl : public CXControl, public Singleton<CXLoadCtrl>
{
public:
    static CXLoadCtrl* instance();
    void setUp() override {}

private:
    CXLoadCtrl();
};

} // namespace sightline
