// The fifteen utility kinds of pipe, filed under their kind keys at load.
#include "CXPipeLineCtrl.h"

namespace {

// The pattern of each kind below: a two-letter code, a title and an RGBA colour with parts from 0
// to 255 go to DBPipe, and a static creator object ties the class to its key. A new kind needs
// both, with a key of its own.
class DBPSPipe : public DBPipe
{
public:
    DBPSPipe() : DBPipe("PS", "雨污合流管线", osg::Vec4ub(115, 76, 0, 255)) {}
};
const DBPipeCreator<DBPSPipe> s_psCreator("yuwu");

class DBSYPipe : public DBPipe
{
public:
    DBSYPipe() : DBPipe("SY", "石油管线", osg::Vec4ub(0, 38, 115, 255)) {}
};
const DBPipeCreator<DBSYPipe> s_syCreator("shiyou");

// Colours do not identify a kind: this green is also used by DS, DX and YD.
class DBJYPipe : public DBPipe
{
public:
    DBJYPipe() : DBPipe("JY", "军用管线", osg::Vec4ub(0, 255, 0, 255)) {}
};
const DBPipeCreator<DBJYPipe> s_jyCreator("junyong");

class DBDSPipe : public DBPipe
{
public:
    DBDSPipe() : DBPipe("DS", "有线电视管线", osg::Vec4ub(0, 255, 0, 255)) {}
};
const DBPipeCreator<DBDSPipe> s_dsCreator("dianshi");

// The layer message reaches this title through the layer name "负压管线", not through the title
// itself.
class DBQGPipe : public DBPipe
{
public:
    DBQGPipe() : DBPipe("QG", "工业氢气管线", osg::Vec4ub(255, 0, 197, 255)) {}
};
const DBPipeCreator<DBQGPipe> s_qgCreator("gongyeqing");

// flow() in PipeLayerHandlers.cpp passes this exact title to findPipe to place the flow bands;
// change the two together.
class DBWSPipe : public DBPipe
{
public:
    DBWSPipe() : DBPipe("WS", "排水管线", osg::Vec4ub(115, 76, 0, 255)) {}
};
const DBPipeCreator<DBWSPipe> s_wsCreator("wushui");

class DBDXPipe : public DBPipe
{
public:
    DBDXPipe() : DBPipe("DX", "电信管线", osg::Vec4ub(0, 255, 0, 255)) {}
};
const DBPipeCreator<DBDXPipe> s_dxCreator("dianxin");

class DBGDPipe : public DBPipe
{
public:
    DBGDPipe() : DBPipe("GD", "供电管线", osg::Vec4ub(255, 0, 0, 255)) {}
};
const DBPipeCreator<DBGDPipe> s_gdCreator("power");

class DBJSPipe : public DBPipe
{
public:
    DBJSPipe() : DBPipe("JS", "给水管线", osg::Vec4ub(0, 0, 255, 255)) {}
};
const DBPipeCreator<DBJSPipe> s_jsCreator("water");

class DBLDPipe : public DBPipe
{
public:
    DBLDPipe() : DBPipe("LD", "路灯管线", osg::Vec4ub(255, 0, 0, 255)) {}
};
const DBPipeCreator<DBLDPipe> s_ldCreator("ludeng");

class DBRSPipe : public DBPipe
{
public:
    DBRSPipe() : DBPipe("RS", "热水管线", osg::Vec4ub(255, 170, 0, 255)) {}
};
const DBPipeCreator<DBRSPipe> s_rsCreator("reshui");

class DBTRPipe : public DBPipe
{
public:
    DBTRPipe() : DBPipe("TR", "天然气管线", osg::Vec4ub(205, 0, 197, 255)) {}
};
const DBPipeCreator<DBTRPipe> s_trCreator("tianranqi");

class DBYDPipe : public DBPipe
{
public:
    DBYDPipe() : DBPipe("YD", "移动管线", osg::Vec4ub(0, 255, 0, 255)) {}
};
const DBPipeCreator<DBYDPipe> s_ydCreator("yidong");

// Here too the layer name differs from the title: "氧气管线" in the message stands for "工业氧气管线".
class DBYGPipe : public DBPipe
{
public:
    DBYGPipe() : DBPipe("YG", "工业氧气管线", osg::Vec4ub(255, 0, 197, 255)) {}
};
const DBPipeCreator<DBYGPipe> s_ygCreator("gongyeyang");

// This title and that of PS have no row in the table of CXPipeLayerHandler::OnMessage, so the
// layer message does not switch these two.
class DBYSPipe : public DBPipe
{
public:
    DBYSPipe() : DBPipe("YS", "雨水管线", osg::Vec4ub(115, 76, 0, 255)) {}
};
const DBPipeCreator<DBYSPipe> s_ysCreator("yushui");

} // namespace
