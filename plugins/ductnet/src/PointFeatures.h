// The fitting, chamber, hand hole and grate feature classes of the point kinds (one class per
// feature of a kind: DB<kind><feature>Point). PointRegistry.cpp files them.
#pragma once

#include "Chambers.h"
#include "Fittings.h"
#include "ModelFeatures.h"

// The nineteen fittings.
#define DUCTNET_FITTING(K, F, TITLE, COUNT, STYLE, KEY)                                                            \
    class DB##K##F##Point : public DBFittingPoint<DB##K##Point>                                                    \
    {                                                                                                               \
    public:                                                                                                         \
        DB##K##F##Point() : DBFittingPoint<DB##K##Point>(TITLE, COUNT, FittingStyle::STYLE) {}                    \
    };

// This row expands to class DBJSSTPoint, derived from DBFittingPoint<DBJSPoint> and built with
// "三通", 3 and FittingStyle::A. K and F are pasted into the class name, so each pair may occur
// once, and DB<K>Point must exist in PointKinds.h; the kinds used for fittings here are all
// DBPipeKindPoint ones, which can find the lines meeting at a point. The count goes with the title
// (三通 3, 四通 4, 弯头 2), but the style is chosen per row: QG's 三通 takes B, and the 弯头 of TR and WS
// take C. DBKindPoint matches titles as whole strings, so a changed title selects other rows.
DUCTNET_FITTING(JS, ST, "三通", 3, A, "water")
DUCTNET_FITTING(PS, ST, "三通", 3, A, "yuwu")
DUCTNET_FITTING(QG, ST, "三通", 3, B, "gongyeqing")
DUCTNET_FITTING(RS, ST, "三通", 3, A, "reshui")
DUCTNET_FITTING(SY, ST, "三通", 3, A, "shiyou")
DUCTNET_FITTING(TR, ST, "三通", 3, A, "tianranqi")
DUCTNET_FITTING(WS, ST, "三通", 3, A, "wushui")
DUCTNET_FITTING(YG, ST, "三通", 3, A, "gongyeyang")
DUCTNET_FITTING(YS, ST, "三通", 3, A, "yushui")
DUCTNET_FITTING(JS, FT, "四通", 4, A, "water")
DUCTNET_FITTING(PS, FT, "四通", 4, A, "yuwu")
DUCTNET_FITTING(JS, WT, "弯头", 2, A, "water")
DUCTNET_FITTING(QG, WT, "弯头", 2, A, "gongyeqing")
DUCTNET_FITTING(RS, WT, "弯头", 2, A, "reshui")
DUCTNET_FITTING(SY, WT, "弯头", 2, A, "shiyou")
DUCTNET_FITTING(TR, WT, "弯头", 2, C, "tianranqi")
DUCTNET_FITTING(WS, WT, "弯头", 2, C, "wushui")
DUCTNET_FITTING(YG, WT, "弯头", 2, A, "gongyeyang")
DUCTNET_FITTING(YS, WT, "弯头", 2, A, "yushui")

// The eighteen chambers.
#define DUCTNET_CHAMBER(K, F, TITLE, KEY, LIP, LID, VALVE)                                                          \
    class DB##K##F##Point : public DBChamberPoint<DB##K##Point>                                                     \
    {                                                                                                               \
    public:                                                                                                         \
        DB##K##F##Point() : DBChamberPoint<DB##K##Point>(TITLE, ChamberLook{LIP, LID, VALVE}) {}                   \
    };

DUCTNET_CHAMBER(DS, JXJ, "检修井", "dianshi", "..\\model\\dianshi\\snqm.jpg", "..\\model\\dianshi\\tvyj.jpg", false)
DUCTNET_CHAMBER(DS, RK, "人孔", "dianshi", "..\\model\\dianshi\\snqm.jpg", "..\\model\\dianshi\\tvyj.jpg", false)
DUCTNET_CHAMBER(DX, JXJ, "检修井", "dianxin", "..\\model\\dianxin\\snqm.jpg", "..\\model\\dianxin\\dxyj.jpg", false)
DUCTNET_CHAMBER(DX, RK, "人孔", "dianxin", "..\\model\\dianxin\\snqm.jpg", "..\\model\\dianxin\\dxyj.jpg", false)
DUCTNET_CHAMBER(GD, JXJ, "检修井", "power", "..\\model\\dianli\\snqm.jpg", "..\\model\\dianli\\dlyj.jpg", false)
DUCTNET_CHAMBER(JS, FMJ, "阀门井", "water", "..\\model\\gongshui\\1\\jingbi1.jpg", "..\\model\\gongshui\\1\\jinggai1.jpg", true)
DUCTNET_CHAMBER(JS, JXJ, "检修井", "water", "..\\model\\gongshui\\1\\jingbi1.jpg", "..\\model\\gongshui\\1\\jinggai1.jpg", false)
DUCTNET_CHAMBER(JY, JXJ, "检修井", "junyong", "..\\model\\junyong\\snqm.jpg", "..\\model\\junyong\\dxyj.jpg", false)
DUCTNET_CHAMBER(JY, RK, "人孔", "junyong", "..\\model\\junyong\\snqm.jpg", "..\\model\\junyong\\dxyj.jpg", false)
DUCTNET_CHAMBER(LD, JXJ, "检修井", "ludeng", "..\\model\\ludeng\\snqm.jpg", "..\\model\\ludeng\\dlyj.jpg", false)
DUCTNET_CHAMBER(PS, JXJ, "检修井", "yuwu", "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\wsjc.jpg", false)
DUCTNET_CHAMBER(RS, JXJ, "检修井", "reshui", "..\\model\\reshui\\jswall.jpg", "..\\model\\reshui\\jsfm.jpg", false)
DUCTNET_CHAMBER(TR, FMJ, "阀门井", "tianranqi", "..\\model\\ranqi\\jswall.jpg", "..\\model\\ranqi\\rqfm.jpg", true)
DUCTNET_CHAMBER(WS, JXJ, "检修井", "wushui", "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\wsjc.jpg", false)
DUCTNET_CHAMBER(WS, WSJXJ, "污水检修井", "wushui", "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\wsjc.jpg", false)
DUCTNET_CHAMBER(YD, JXJ, "检修井", "yidong", "..\\model\\dianshi\\snqm.jpg", "..\\model\\dianshi\\tvyj.jpg", false)
DUCTNET_CHAMBER(YD, RK, "人孔", "yidong", "..\\model\\dianshi\\snqm.jpg", "..\\model\\dianshi\\tvyj.jpg", false)
DUCTNET_CHAMBER(YS, YSJ, "雨水井", "yushui", "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\wsjc.jpg", false)

// The seven hand holes and grates.
#define DUCTNET_BOX_CHAMBER(K, F, TITLE, LOOK, LIP, LID)                                                           \
    class DB##K##F##Point : public DBChamberPoint<DB##K##Point>                                                     \
    {                                                                                                               \
    public:                                                                                                         \
        DB##K##F##Point() : DBChamberPoint<DB##K##Point>(TITLE, LOOK(LIP, LID)) {}                                 \
    };

DUCTNET_BOX_CHAMBER(DS, SK, "手孔", handHoleLook, "..\\model\\dianshi\\snqm.jpg", "..\\model\\dianshi\\dsfj.jpg")
DUCTNET_BOX_CHAMBER(DX, SK, "手孔", handHoleLook, "..\\model\\dianxin\\snqm.jpg", "..\\model\\dianxin\\dxfj.jpg")
DUCTNET_BOX_CHAMBER(JY, SK, "手孔", handHoleLook, "..\\model\\junyong\\snqm.jpg", "..\\model\\junyong\\jyfj.jpg")
DUCTNET_BOX_CHAMBER(YD, SK, "手孔", handHoleLook, "..\\model\\dianshi\\snqm.jpg", "..\\model\\dianshi\\dsfj.jpg")
DUCTNET_BOX_CHAMBER(PS, YB, "雨篦", grateLook, "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\bz.jpg")
DUCTNET_BOX_CHAMBER(WS, WB, "污篦", grateLook, "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\bz.jpg")
DUCTNET_BOX_CHAMBER(YS, YB, "雨篦", grateLook, "..\\model\\wushui\\snqm.jpg", "..\\model\\wushui\\bz.jpg")

// The sixteen model features ("" : the valve model under a group).
#define DUCTNET_MODEL(K, F, TITLE, PATH)                                                                             \
    class DB##K##F##Point : public DBModelPoint<DB##K##Point>                                                       \
    {                                                                                                               \
    public:                                                                                                         \
        DB##K##F##Point() : DBModelPoint<DB##K##Point>(TITLE, PATH) {}                                              \
    };

DUCTNET_MODEL(JS, FM, "阀门", "")
DUCTNET_MODEL(SY, FM, "阀门", "")
DUCTNET_MODEL(JS, PWF, "排污阀", "..\\model\\gongshui\\1\\famen.ive")
DUCTNET_MODEL(JS, SB, "水表", "..\\model\\gongshui\\shuibiao\\shuibiao.ive")
DUCTNET_MODEL(JS, XFS, "消防栓", "..\\model\\gongshui\\xiaofangshuan\\xiaofangshuan.ive")
DUCTNET_MODEL(GD, KZG, "控制柜", "..\\model\\dianli\\kongzhigui.ive")
DUCTNET_MODEL(JY, JXX, "接线箱", "..\\model\\junyong\\jiexianxiang.ive")
DUCTNET_MODEL(DX, JXX, "接线箱", "..\\model\\dianxin\\jiexianxiang.ive")
DUCTNET_MODEL(DS, JXX, "接线箱", "..\\model\\dianshi\\jiexianxiang.ive")
DUCTNET_MODEL(LD, LD, "路灯", "..\\model\\ludeng\\ludeng.ive")
DUCTNET_MODEL(DS, SG, "上杆", "..\\model\\dianshi\\shanggan.ive")
DUCTNET_MODEL(DX, SG, "上杆", "..\\model\\dianxin\\shanggan.ive")
DUCTNET_MODEL(GD, SG, "上杆", "..\\model\\dianli\\shanggan.ive")
DUCTNET_MODEL(JY, SG, "上杆", "..\\model\\junyong\\shanggan.ive")
DUCTNET_MODEL(LD, SG, "上杆", "..\\model\\ludeng\\shanggan.ive")
DUCTNET_MODEL(TR, TYX, "调压箱", "..\\model\\ranqi\\nishuigang.ive")
