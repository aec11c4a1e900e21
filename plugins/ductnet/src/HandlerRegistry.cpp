// The twelve analyses, registered with the hub when the module loads. The
// handlers live as long as the process: the hub keeps them by name.
#include "CXPipeLineCtrl.h"
#include "Handlers.h"

namespace {

template <class T> CXCommandHandler* keep()
{
    // Never released: the hub may call a handler until the process ends.
    T* handler = new T;
    handler->ref();
    return handler;
}

struct Registration
{
    Registration()
    {
        CXPipeLineCtrl::instance(); // the control is filed with the hub at load
        DynamicClass("地表透明度", keep<CXSetOpacityHandler>());
        DynamicClass("创建隧道", keep<CXSetUpTunnelHandler>());
        DynamicClass("测试开挖", keep<CXTestDigHandler>());
        DynamicClass("横断面", keep<CXTransectAnalysisHandler>());
        DynamicClass("地下浏览", keep<CXUnderGroundHandler>());
        DynamicClass("地上浏览", keep<CXUpGroundHandler>());
        DynamicClass("高亮显示", keep<CXHighLightHandler>());
        DynamicClass("沿线开挖", keep<CXAlongDigHandler>());
        DynamicClass("区域开挖", keep<CXRegionDigHandler>());
        DynamicClass("管线图层管理", keep<CXPipeLayerHandler>());
        DynamicClass("显示流向", keep<CXPipeLineShowDirHandler>());
        DynamicClass("取消流向", keep<CXPipeLineCancelDirHandler>());
    }
} s_registration;

} // namespace
