// The one globe viewer of the process. It hosts an OpenSceneGraph composite
// viewer in a host window (a null window gives an off-screen pbuffer), holds
// the named scene groups that tool plug-ins fill, loads the map from the
// earth file of its data folder and publishes itself through g_pCXviewer.
// The viewer does not run frames: the host drives the composite viewer.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Window ids are opaque (an X11 window id on Linux).
struct HWND__;
using HWND = HWND__*;

namespace osg {
class Camera;
class Group;
class MatrixTransform;
class GraphicsContext;
class NodeCallback;
}
namespace osgDB {
class Options;
}
namespace osgViewer {
class View;
class CompositeViewer;
}
namespace earth {
class MapNode;
namespace Util {
class EarthManipulator;
}
}
namespace OBJManage {
class CObjManager;
}
class CLableControlEventHandler;

// Visibility of one pipe kind: pipes, lids (well covers), chambers.
struct GLOBE_EXPORT PIPEVISIBLETABLE
{
    PIPEVISIBLETABLE() : pipe(true), lid(true), lip(true) {}
    bool pipe;
    bool lid;
    bool lip;
};

// Camera distances (metres) at which a model switches detail levels.
struct GLOBE_EXPORT LodDistances
{
    float fine;
    float middle;
    float crude;
    float crude2;
};
// The rows before "distance.xml" changes them.
GLOBE_EXPORT extern const LodDistances kLessTenDistanceDefault;    // 300, 800, 1000, 3000
GLOBE_EXPORT extern const LodDistances kLessSixtyDistanceDefault;  // 300, 1500, 2000, 4000
GLOBE_EXPORT extern const LodDistances kOtherDistanceDefault;      // 500, 1500, 2000, 4000

// A command to run on the frame thread.
class GLOBE_EXPORT FrameCommand : public osg::Referenced
{
public:
    virtual void execute() = 0;
    // True to wait for a later frame (the command is queued again).
    virtual bool isDeferred() { return false; }
};

// Commands pushed from any thread, run on the frame thread by runPending.
class GLOBE_EXPORT FrameCommandQueue
{
public:
    FrameCommandQueue() = default;
    FrameCommandQueue(const FrameCommandQueue& rhs);
    FrameCommandQueue& operator=(const FrameCommandQueue& rhs);

    void push(FrameCommand* command);
    void takeAll(std::vector<osg::ref_ptr<FrameCommand>>& list);
    void runPending();
    size_t size() const;

private:
    mutable std::mutex m_lock;
    std::vector<osg::ref_ptr<FrameCommand>> m_pending;
};

class GLOBE_EXPORT CXViewer : public osg::Referenced
{
public:
    // Threads of the database pager: tiles are built (heights, images) on
    // them, so several keep a view from cold from waiting on one.
    static constexpr int kPagerThreads = 4;

    explicit CXViewer(HWND hwnd);
    CXViewer(const CXViewer& rhs);
    CXViewer& operator=(const CXViewer& rhs);

    // Start-up and shut-down.
    void InitOSG();
    void InitViewer();
    void InitSceneConfig();
    void InitSceneGraph();
    void InitEventHandler();
    void InitOsgEarth();
    void addearthLabel();
    void addViewPointLable();
    void UnInitOSG();

    // Size of the pbuffer used when the window id is null (before InitOSG).
    void setOffscreenSize(int width, int height);

    // Accessors: plain pointers, null where the member is empty.
    osgViewer::View* getViewer() const;
    osgViewer::CompositeViewer* getCompositeViewer() const { return m_compositeViewer; }
    HWND getWnd() const { return m_hWnd; }
    osg::Group* getRoot() const;
    osg::Group* getTerrain() const;
    osg::Group* getScene() const;
    osg::Group* getBuilding() const;
    osg::Group* getFloor() const;
    osg::Group* getExcavate() const;
    osg::MatrixTransform* getOSGBData() const;
    osg::Group* getPipeGroup() const;
    osg::Group* getPipeLines() const;
    osg::Group* getLiDAR() const;
    osg::Group* getJingKong() const;
    osg::Group* getShanshuo() const;
    osg::Group* getBiaoZhu() const;
    osg::Group* getbuilding_forProperty() const;
    osg::Group* getSimpleModel() const;
    osg::Group* getJKManage() const;
    osg::Group* GetModels() const;
    osgViewer::View* GetViceView() const;
    osg::Group* GetViceModels() const;
    OBJManage::CObjManager* getObjManager() const;
    void DestoryObjManager();
    void startshanshuo(int state) { m_shanshuoState = state; }
    earth::MapNode* getMapNode() const;
    earth::Util::EarthManipulator* getEarthManipulator() const;
    osgDB::Options* getDatabaseOptions() const;
    osg::Group* getProvinceLabels() const;
    // Rows 1..3 ("LessTenDistance", "LessSixtyDdistance", "OtherDistance").
    const LodDistances& getLessTenDistance() const { return m_lessTenDistance; }
    const LodDistances& getLessSixtyDistance() const { return m_lessSixtyDistance; }
    const LodDistances& getOtherDistance() const { return m_otherDistance; }
    FrameCommandQueue& getFrameQueue() { return m_frameQueue; }

    // Split view: the main view on the left half, a vice view on the right
    // half showing the same root through the same manipulator.
    void changeViewSize(bool half);
    void createViceView();
    void clearViceView();
    void deleteViceView();
    osg::Camera* createDividingLine(int x, int y1, int y2);

    // Depth partition: a far and a near slave camera draw the main view.
    bool GetDepthPartitionEnable() const { return m_depthPartitionEnable; }
    void ToggleDepthPartition();
    bool isTerrainGroup(int id);
    void changeManipulatorState();

    // Pipe-kind visibility.
    std::map<std::string, PIPEVISIBLETABLE> getPipeVisilbeMap() const { return m_pipeVisibleMap; }
    bool getPipeVisible(std::string kind, PIPEVISIBLETABLE& record) const;
    void setPipeVisible(std::string kind, bool pipe, bool lid, bool lip);
    void setPipeVisible(std::string kind, bool pipe);
    void setPipeLidVisible(std::string kind, bool lid);
    void setPipeLipVisible(std::string kind, bool lip);

    // Written by the host before InitOSG: data folder (UTF-8; "\" accepted)
    // and the folder that model nodes put before model file names.
    std::string m_dataFolder;
    std::string m_modelFolder;
    // Read directly by plug-ins.
    osg::ref_ptr<earth::Util::EarthManipulator> m_earthManipulator;
    osg::ref_ptr<earth::MapNode> m_mapNode;

protected:
    ~CXViewer() override;
    void configureView(osgViewer::View* view) const;
    bool setUpDepthPartition();
    void dfsFolder(std::string folder, std::vector<std::string>& files);

private:
    std::string dataPath(const std::string& relative) const;

    int m_shanshuoState;
    osg::ref_ptr<osg::Referenced> m_readCallback;
    HWND m_hWnd;
    osgViewer::CompositeViewer* m_compositeViewer;
    osg::ref_ptr<osg::Referenced> m_compositeViewerOwner; // shared by copies, freed with the last
    osg::ref_ptr<osgViewer::View> m_mainView;
    osg::GraphicsContext* m_graphicsContext;
    osg::ref_ptr<osg::Group> m_terrain, m_scene, m_building, m_excavate, m_floor, m_pipeGroup, m_pipeLines, m_models;
    osg::ref_ptr<osg::MatrixTransform> m_osgbData;
    osg::ref_ptr<osg::Group> m_lidar, m_jingKong, m_biaoZhu, m_simpleModel, m_jkManage, m_shanshuo;
    osg::ref_ptr<osg::MatrixTransform> m_buildingForProperty;
    osg::ref_ptr<osg::Group> m_unusedGroup;
    bool m_depthPartitionEnable;
    osg::ref_ptr<osgViewer::View> m_viceView;
    osg::ref_ptr<osg::Group> m_viceRoot, m_viceModels, m_unusedViceGroup;
    std::string m_posFile;
    std::string m_modelDbFile;
    osg::ref_ptr<osg::Group> m_root;
    FrameCommandQueue m_frameQueue;
    osg::ref_ptr<OBJManage::CObjManager> m_objManager;
    LodDistances m_lessTenDistance;
    LodDistances m_lessSixtyDistance;
    LodDistances m_otherDistance;
    osg::ref_ptr<osgDB::Options> m_readOptions;
    std::map<std::string, PIPEVISIBLETABLE> m_pipeVisibleMap;
    CLableControlEventHandler* m_labelHandler;
    osg::ref_ptr<osg::Group> m_provinceLabels;
    int m_offscreenWidth;
    int m_offscreenHeight;
};

// The viewer of the process; null before construction and after destruction.
GLOBE_EXPORT extern CXViewer* g_pCXviewer;
