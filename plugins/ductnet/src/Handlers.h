// The twelve pipe analyses, scene handlers the hub knows by name
// (HandlerRegistry.cpp registers them at load):
//   地表透明度 "Opacity:<percent>"            创建隧道 click a line, "SetUpTunnel:a,b,d,x,y,..."
//   测试开挖 click a polygon, right click     横断面 click, move, right click: "Transect"
//   地下浏览 / 地上浏览 camera modes           高亮显示 "HighLight:name,name,..."
//   沿线开挖 "沿线开挖" up-call, "DigByLine:"  区域开挖 "区域开挖" up-call, "DigByRegion:d"
//   管线图层管理 "LayerVisible:layer,part,0|1" 显示流向 / 取消流向 flow bands on 排水管线
// Up-calls carry the picked outline as "x,y," per point (10 digits) in the
// pipes' planar frame (MapFrame.h), and the answers' x, y are read in it:
// tunnels and digs are built in that frame, on the ground the hub reports,
// and placed on the globe as the pipe leaves are. Picks that hit nothing
// (Scenehub::isMiss) are ignored; every handle returns false.
#pragma once

#include "PipeVisitor.h"

#include <scenehub/CommandHandler.h>

#include <osg/Array>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Uniform>

#include <string>

namespace ductnet {

// The text of picked points: "x,y," per point, 10 significant digits.
std::string outlineText(const osg::Vec3dArray* points);
// The "Transect" report: start x, y, end x, y, every number with all the
// digits a double needs (geocentric metres keep their millimetres).
std::string transectText(const osg::Vec3d& start, const osg::Vec3d& end);
// Reads a texture as the pits and tunnels do ("..\侧面.jpg": "\" taken as "/").
void setTexture(osg::StateSet* stateSet, const std::string& file);
// A line through world points, drawn over everything (no depth test, bin
// 11): single-precision offsets under a transform to the first point, so
// that the scene's intersectors can read it (they take no double vertices).
osg::MatrixTransform* worldLine(const osg::Vec3dArray* points, GLenum mode);
osg::Node* createPickLine(osg::Vec3dArray* points, GLenum mode, bool lightingOff);
// The order a dig is drawn in against the ground: the terrain (bin 0),
// then the masks, which put the farthest depth over the outline, then the
// pits, then the pipes and tunnels. Inside the outline the pit and what
// lies in it are drawn over the ground; elsewhere the ground hides them.
constexpr int kDigMaskBin = 1, kPitBin = 2, kPipeBin = 3;
osg::Node* createStencilMask(const osg::Vec3dArray* points, GLenum mode);
// regionStyle: the dig by region's bottom texture coordinates and lighting.
osg::Node* createPit(const osg::Vec3dArray* points, double depth, bool testDig);
osg::Node* createCorridorPit(const osg::Vec3dArray* points, double depth);
osg::Group* createTunnel(const osg::Vec3dArray* points, float width, float height);
class MapFrame;
// The transform that places a part built in the frame from these points
// (exact at their middle).
osg::MatrixTransform* placeIn(const MapFrame& frame, const osg::Vec3dArray* points);

} // namespace ductnet

// The picking the digs and the tunnel share: left clicks add points (the
// last is the moving end), moves move it, a right click finishes.
class CXPickingHandler : public CXCommandHandler
{
public:
    using CXCommandHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    int m_state = 0; // 0 idle, 1 picking, 2 finished
    osg::ref_ptr<osg::Vec3dArray> m_pickedPoints;
    osg::ref_ptr<osg::Node> m_pickLine;

protected:
    // May a left click in state idle start a new outline?
    virtual bool canStart() { return true; }
    virtual bool canMove() { return m_pickedPoints.valid(); }
    virtual void finish() = 0;
    virtual GLenum lineMode() const { return GL_LINE_LOOP; }
    virtual bool lineLightingOff() const { return true; }
    void removePickLine();
    void clearPicking();
    osg::ref_ptr<osg::Vec3dArray> m_messagePoints;
};

class CXTestDigHandler : public CXPickingHandler
{
public:
    void InitInstance() override { m_state = 0; }
    void ExitInstance() override;
    osg::ref_ptr<osg::Group> m_digGroup;

protected:
    bool canStart() override { return !m_pickedPoints.valid(); }
    void finish() override;
    bool lineLightingOff() const override { return false; }
};

class CXExcavationHandler : public CXPickingHandler
{
public:
    osg::ref_ptr<osg::Group> m_digGroup;
    double m_depth = 0;

protected:
    // A mask and a pit under points of the frame, in a group of this name.
    void addDig(const ductnet::MapFrame& frame, const osg::Vec3dArray* points, bool corridor, const char* name);
    void removeDigs();
};

class CXAlongDigHandler : public CXExcavationHandler
{
public:
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override { clearPicking(); }

protected:
    bool canStart() override { return !m_messagePoints.valid(); }
    bool canMove() override { return m_pickedPoints.valid() && m_pickedPoints->size() > 1; }
    void finish() override;
    GLenum lineMode() const override { return GL_LINE_STRIP; }
};

class CXRegionDigHandler : public CXExcavationHandler
{
public:
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override;

protected:
    bool canStart() override { return m_pickedPoints.valid(); }
    void finish() override;
};

class CXSetUpTunnelHandler : public CXPickingHandler
{
public:
    void OnMessage(std::string text) override;
    void InitInstance() override { m_state = 0; }
    void ExitInstance() override { clearPicking(); }
    osg::ref_ptr<osg::Group> m_tunnelGroup;

protected:
    bool canStart() override { return !m_messagePoints.valid(); }
    bool canMove() override { return m_pickedPoints.valid() && m_pickedPoints->size() > 1; }
    void finish() override;
    GLenum lineMode() const override { return GL_LINE_STRIP; }
    bool lineLightingOff() const override { return false; }
};

class CXSetOpacityHandler : public CXCommandHandler
{
public:
    void OnMessage(std::string text) override;
    osg::ref_ptr<osg::Material> m_terrainMaterial;
};

class CXTransectAnalysisHandler : public CXCommandHandler
{
public:
    using CXCommandHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override { pickState = 0; }
    void ExitInstance() override { removeLine(); }
    int pickState = 0;
    osg::Vec3d startPoint, endPoint;
    osg::ref_ptr<osg::Node> lineNode;

private:
    void removeLine();
    void rebuildLine();
};

class CXUnderGroundHandler : public CXCommandHandler
{
public:
    void InitInstance() override;
};

class CXUpGroundHandler : public CXCommandHandler
{
public:
    void InitInstance() override;
};

class CXHighLightHandler : public CXCommandHandler
{
public:
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}
};

class CXHighLightUtil : public CXCommandHandler
{
};

class CXPipeLayerHandler : public CXCommandHandler
{
public:
    void OnMessage(std::string text) override;
};

class CXPipeLineShowDirHandler : public CXCommandHandler
{
public:
    void InitInstance() override;
};

class CXPipeLineCancelDirHandler : public CXCommandHandler
{
public:
    void InitInstance() override;
};

// Puts the moving flow bands on (mode 1) or takes them off (-1) every live
// tile line holder of a kind, pruning the dead ones.
class pipeDirectionShow : public PipeVisitor
{
public:
    explicit pipeDirectionShow(int m) : mode(m) {}
    void apply(DBPipe& pipe) override;
    int mode;
};

// Lowers the "offset" uniform by speed each update, back to 0 outside [-1, 1].
class ColorCallback : public osg::UniformCallback
{
public:
    void operator()(osg::Uniform* uniform, osg::NodeVisitor* nv) override;
    float speed = 0.0f;
};
