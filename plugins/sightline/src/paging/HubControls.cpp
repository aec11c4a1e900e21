/*
 * Each control is a function-local static whose constructor registers it with the player manager,
 * so the first instance() call registers it, once.
 */
#include "HubControls.h"

#include <scenehub/Scenehub.h>

namespace sightline {

CXCommonCtrl::CXCommonCtrl()
{
    g_playerManager.RegisterCtrl(this);
}

CXCommonCtrl* CXCommonCtrl::instance()
{
    static CXCommonCtrl control;
    return &control;
}

CXLoadCtrl::CXLoadCtrl()
{
    g_playerManager.RegisterCtrl(this);
}

CXLoadCtrl* CXLoadCtrl::instance()
{
    static CXLoadCtrl control;
    return &control;
}

} // namespace sightline
