// Every point feature class filed under its pipe kind's key, in one unit so
// that the features of a key keep this order.
#include "PointFeatures.h"

#include "CXPipeLineCtrl.h"

namespace {
// These objects are initialised from top to bottom when the plugin is loaded, so moving a line
// changes its feature's place among those of the same key. The key is a separate string that the
// compiler can't check against the class: PS goes under "yuwu", WS under "wushui" and YS under
// "yushui", which are easy to mix up.
DBPointCreator<DBPSFTPoint> s_DBPSFTPoint("yuwu");
DBPointCreator<DBPSJXJPoint> s_DBPSJXJPoint("yuwu");
DBPointCreator<DBPSSTPoint> s_DBPSSTPoint("yuwu");
DBPointCreator<DBPSYBPoint> s_DBPSYBPoint("yuwu");
DBPointCreator<DBSYSTPoint> s_DBSYSTPoint("shiyou");
DBPointCreator<DBSYWTPoint> s_DBSYWTPoint("shiyou");
// The class name is WS followed by WSJXJ, and its title is "污水检修井", while DBWSJXJPoint below has
// "检修井". Titles are compared whole, so a row marked "污水检修井" isn't also taken as "检修井"; it reaches
// both features only when its other title column names the second one.
DBPointCreator<DBWSWSJXJPoint> s_DBWSWSJXJPoint("wushui");
DBPointCreator<DBWSWBPoint> s_DBWSWBPoint("wushui");
DBPointCreator<DBWSJXJPoint> s_DBWSJXJPoint("wushui");
DBPointCreator<DBWSSTPoint> s_DBWSSTPoint("wushui");
DBPointCreator<DBWSWTPoint> s_DBWSWTPoint("wushui");
// The yidong chambers use the same wall and cover images as the dianshi ones, but their rows come
// from ZNWK_YDPoint, so the two keys stay separate.
DBPointCreator<DBYDJXJPoint> s_DBYDJXJPoint("yidong");
DBPointCreator<DBYDRKPoint> s_DBYDRKPoint("yidong");
DBPointCreator<DBYDSKPoint> s_DBYDSKPoint("yidong");
DBPointCreator<DBLDJXJPoint> s_DBLDJXJPoint("ludeng");
DBPointCreator<DBRSJXJPoint> s_DBRSJXJPoint("reshui");
DBPointCreator<DBRSSTPoint> s_DBRSSTPoint("reshui");
DBPointCreator<DBRSWTPoint> s_DBRSWTPoint("reshui");
DBPointCreator<DBJYJXJPoint> s_DBJYJXJPoint("junyong");
DBPointCreator<DBJYRKPoint> s_DBJYRKPoint("junyong");
DBPointCreator<DBJYSKPoint> s_DBJYSKPoint("junyong");
// The key is "power" although the code is GD and the images lie under dianli; the three names are
// independent of each other.
DBPointCreator<DBGDJXJPoint> s_DBGDJXJPoint("power");
DBPointCreator<DBDXJXJPoint> s_DBDXJXJPoint("dianxin");
DBPointCreator<DBDXRKPoint> s_DBDXRKPoint("dianxin");
DBPointCreator<DBDXSKPoint> s_DBDXSKPoint("dianxin");
DBPointCreator<DBDSJXJPoint> s_DBDSJXJPoint("dianshi");
DBPointCreator<DBDSRKPoint> s_DBDSRKPoint("dianshi");
DBPointCreator<DBDSSKPoint> s_DBDSSKPoint("dianshi");
// This chamber and DBJSJXJPoint share their images and differ in title and in the valve flag,
// which is true only for the FMJ chambers.
DBPointCreator<DBJSFMJPoint> s_DBJSFMJPoint("water");
DBPointCreator<DBJSJXJPoint> s_DBJSJXJPoint("water");
DBPointCreator<DBJSFTPoint> s_DBJSFTPoint("water");
DBPointCreator<DBJSSTPoint> s_DBJSSTPoint("water");
DBPointCreator<DBJSWTPoint> s_DBJSWTPoint("water");
DBPointCreator<DBQGSTPoint> s_DBQGSTPoint("gongyeqing");
DBPointCreator<DBQGWTPoint> s_DBQGWTPoint("gongyeqing");
DBPointCreator<DBTRFMJPoint> s_DBTRFMJPoint("tianranqi");
DBPointCreator<DBTRSTPoint> s_DBTRSTPoint("tianranqi");
DBPointCreator<DBTRWTPoint> s_DBTRWTPoint("tianranqi");
DBPointCreator<DBYGSTPoint> s_DBYGSTPoint("gongyeyang");
DBPointCreator<DBYGWTPoint> s_DBYGWTPoint("gongyeyang");
DBPointCreator<DBYSSTPoint> s_DBYSSTPoint("yushui");
DBPointCreator<DBYSWTPoint> s_DBYSWTPoint("yushui");
DBPointCreator<DBYSYBPoint> s_DBYSYBPoint("yushui");
// YSJ is the one chamber of YS made by DUCTNET_CHAMBER; its grate, DBYSYBPoint, gets its look from
// grateLook instead.
DBPointCreator<DBYSYSJPoint> s_DBYSYSJPoint("yushui");
} // namespace
