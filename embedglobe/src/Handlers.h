// The mouse handlers and scene managers of the embedded globe. Each exists
// once, made by Initosg on the host's thread before the render thread
// starts. handle() runs on the render thread under stateMutex(); the
// host-side members named below are called with stateMutex() held by the
// C interface.
#pragma once

#include "Common.h"

#include <earth/AnnotationEditor.h>
#include <earth/CircleNode.h>
#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/Layer.h>
#include <earth/PlaceNode.h>
#include <earth/SpatialReference.h>

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace osgViewer {
class View;
}

// What the area and flight-line handlers share: the event table, the click
// test, the rubber band, the corner editor, one group per drawing, and the
// editing of a finished drawing.
class DrawHandler : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // Host side.
    virtual void reset();
    void startMode(HWND notify);
    void stopMode() { m_modeOn = false; }

    HWND m_notifyWindow = nullptr;
    bool m_modeOn = false;
    std::unique_ptr<char> m_modeToken;
    osg::ref_ptr<osg::Group> m_group; // one child group per drawing

protected:
    DrawHandler() = default;
    void init(const char* groupName, const char* pickerName);
    virtual earth::Symbology::Geometry* newGeometry() const = 0;
    virtual const earth::Symbology::Style& shapeStyle() const = 0;
    virtual const earth::Symbology::Style& rubberStyle() const = 0;
    virtual std::vector<osg::Vec3d> rubberPoints(const osg::Vec3d& p) const = 0;
    // The area's editors are named "EditPolygon" and tagged; the line's
    // drawing editor is neither.
    virtual bool editorNamed() const = 0;
    // Works out the result of the finished drawing; true to report it.
    virtual bool finishResult() = 0;
    // Editing on a left release after the drawing was finished.
    virtual void edit(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, terrastage::Notice& notice) = 0;
    virtual void notify(terrastage::Notice& notice) const = 0;

    osg::Group* lastGroup() const;
    void addVertex(const osg::Vec3d& p);
    void updateRubberBand(const osg::Vec3d& p);
    void undoVertex();
    void newShapeNode(osg::Group* into);
    void putEditor(earth::Annotation::FeatureNode* node, bool named, bool coloured, bool tagged);
    void dropEditor();
    static std::vector<osg::Vec3d> pointsOf(const earth::Annotation::FeatureNode* node);

    osg::ref_ptr<earth::Annotation::FeatureNode> m_shapeNode;
    osg::ref_ptr<earth::Annotation::FeatureEditor> m_editor;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_rubberBandNode;
    std::vector<osg::Vec3d> m_vertices;
    int m_pushX = 0, m_pushY = 0;
    bool m_drawing = false, m_finished = false, m_ended = false;
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    osg::ref_ptr<terrastage::PickCallback<earth::Annotation::FeatureNode>> m_pick;
};

class Cmodify_area : public DrawHandler
{
public:
    Cmodify_area();
    void reset() override;
    void removeAll(); // host side
    double m_area = 0.0;
    std::vector<double> m_areaPoints;
    std::vector<osg::Vec3d> m_reportedPositions;

protected:
    earth::Symbology::Geometry* newGeometry() const override;
    const earth::Symbology::Style& shapeStyle() const override { return m_outlineStyle; }
    const earth::Symbology::Style& rubberStyle() const override { return m_rubberBandStyle; }
    std::vector<osg::Vec3d> rubberPoints(const osg::Vec3d& p) const override;
    bool editorNamed() const override { return true; }
    bool finishResult() override;
    void edit(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, terrastage::Notice& notice) override;
    void notify(terrastage::Notice& notice) const override;

private:
    earth::Symbology::Style m_outlineStyle, m_rubberBandStyle;
};

class Cmodify_line : public DrawHandler
{
public:
    Cmodify_line();
    void reset() override;
    void removeAll(); // host side
    double m_length = 0.0;
    std::vector<double> m_linePoints;

protected:
    earth::Symbology::Geometry* newGeometry() const override;
    const earth::Symbology::Style& shapeStyle() const override { return m_lineStyle; }
    const earth::Symbology::Style& rubberStyle() const override { return m_lineStyle; }
    std::vector<osg::Vec3d> rubberPoints(const osg::Vec3d& p) const override;
    bool editorNamed() const override { return false; }
    bool finishResult() override;
    void edit(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, terrastage::Notice& notice) override;
    void notify(terrastage::Notice& notice) const override;

private:
    earth::Symbology::Style m_lineStyle;
    std::vector<osg::Vec3d> m_editedVertices;
};

struct TargetRecord
{
    QString id, imageId, type;
    float longitude = 0, latitude = 0;
};

class Cmodify_point : public osgGA::GUIEventHandler
{
public:
    Cmodify_point();
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // Host side.
    void placeTarget(const QString& id, const QString& imageId, const QString& type, float lon, float lat,
                     const std::string& folder);
    void postRemovePoint(const QString& id);
    void reset();

    std::vector<TargetRecord> m_targets;
    QString m_selId, m_selImageId, m_selType;
    float m_selLongitude = 0, m_selLatitude = 0;
    bool m_selHighlighted = false;
    int m_selClickKind = 0;
    bool m_modeOn = false;
    bool m_doubleClickSeen = false;
    HWND m_notifyWindow = nullptr;
    std::unique_ptr<char> m_modeToken;
    osg::ref_ptr<osg::Group> m_pointGroup;

private:
    void select(terrastage::Notice& notice);
    void clearHighlight();
    earth::Symbology::Style m_normalStyle, m_highlightStyle;
    std::vector<osg::ref_ptr<earth::Annotation::CircleNode>> m_highlighted;
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    osg::ref_ptr<terrastage::PickCallback<earth::Annotation::CircleNode>> m_pick;
};

class Cmeasure_line : public osgGA::GUIEventHandler
{
public:
    Cmeasure_line();
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void resetMeasure();                     // host side
    void open(const std::string& dataFolder); // host side: openRanging

    std::string m_dataFolder;
    bool m_active = false;
    int m_measureCount = 0;
    osg::ref_ptr<osg::Group> m_measureRoot;
    osg::ref_ptr<osg::Group> m_currentMeasure;

private:
    void addVertex(const osg::Vec3d& p);
    void updateRubberBand(const osg::Vec3d& p);
    void undoVertex();
    void finishMeasure();
    void addLabel(double lon, double lat, double length);
    void setLine(earth::Annotation::FeatureNode* node, const std::vector<osg::Vec3d>& points);
    double totalLength() const;
    earth::Annotation::FeatureNode* newLine();
    static std::string closeName(const earth::Annotation::PlaceNode* label);

    earth::Symbology::Style m_lineStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_lineNode, m_rubberNode;
    bool m_started = false, m_doubleClicked = false, m_finished = false;
    std::vector<osg::Vec3d> m_vertices;
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    osg::ref_ptr<terrastage::PickCallback<earth::Annotation::PlaceNode>> m_pick;
};

class Cassist : public osgGA::GUIEventHandler
{
public:
    Cassist();
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // Host side.
    void loadFrameLayer(const std::string& name, double lon, double lat, double angleDeg, double width,
                        double height, double scale, bool show);
    void deleteLayer(const std::string& name);
    void deleteAllLayers();

    QHash<QString, osg::ref_ptr<osg::Group>> m_layers;
    std::string m_selectedName; // UTF-8
    bool m_pickingArmed = false;
    HWND m_notifyWindow = nullptr;
    osg::ref_ptr<osg::Group> m_spliceGroup;

private:
    void restyle(earth::Annotation::FeatureNode* node, const earth::Symbology::Style& style);
    earth::Symbology::Style m_creationStyle, m_normalStyle, m_highlightStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_selected;
    int m_lastPickedId = -999;
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    osg::ref_ptr<terrastage::PickCallback<earth::Annotation::FeatureNode>> m_pick;
};

// Records of the host's moving targets for the render thread: per track its
// newest record of one drawMapPoint call.
struct TrackBatch : osg::Referenced
{
    std::string folder;
    std::vector<std::pair<std::string, std::string>> records; // id (UTF-8), record
};

// Targets and their tracks: per track one group named id + "Airlinepoint"
// with its icon and one line node that grows (render thread only).
class CAirLinePoint : public osgGA::GUIEventHandler
{
public:
    CAirLinePoint();
    void drawTrackPoints(const TrackBatch& batch);
    void removeTrackGroup(const std::string& id);
    void rebuildDirty();

    osg::ref_ptr<osg::Group> m_rootGroup;

private:
    struct Track
    {
        osg::ref_ptr<osg::Group> group;
        osg::ref_ptr<earth::Annotation::PlaceNode> icon;
        osg::ref_ptr<earth::Features::Feature> feature;
        osg::ref_ptr<earth::Annotation::FeatureNode> line;
        size_t drawnPoints = 0;
        int counter = 0;
    };
    Track& track(const std::string& id);
    earth::Symbology::Style m_lineStyle;
    std::map<std::string, Track> m_tracks;
};

class CShowlocallay
{
public:
    // Host side: the layer for a path, made on first use; null on failure.
    osg::ref_ptr<earth::ImageLayer> createLayer(const QString& path, int zone, const std::string& dataFolder);
    void loadUtmProjection(int zone, const std::string& dataFolder);
    void readProjectionFile(const std::string& path);
    bool bindProjection(const QString& path);

    QHash<QString, osg::ref_ptr<earth::ImageLayer>> layers;
    QHash<QString, osg::ref_ptr<const earth::SpatialReference>> projections;
    osg::ref_ptr<const earth::SpatialReference> loadedProjection, currentProjection;
    QString projectionPath;
    bool isGeographic = false;
};

// Handler slots the hosts know by name; nothing fills them.
class Ccompass : public osgGA::GUIEventHandler
{
};
class CcreateScale : public osgGA::GUIEventHandler
{
};

// The library's objects (exported under the names the hosts know).
extern "C" {
TERRASTAGE_EXPORT extern osg::ref_ptr<Cmodify_area> eh_Area;
TERRASTAGE_EXPORT extern osg::ref_ptr<Cmodify_line> eh_Line;
TERRASTAGE_EXPORT extern osg::ref_ptr<Cmeasure_line> eh_measureline;
TERRASTAGE_EXPORT extern osg::ref_ptr<Cmodify_point> eh_Point;
TERRASTAGE_EXPORT extern osg::ref_ptr<CAirLinePoint> eh_Airlinepoint;
}
TERRASTAGE_EXPORT extern osg::ref_ptr<Cassist> m_Showassitlay;
TERRASTAGE_EXPORT extern osg::ref_ptr<Ccompass> eh_Compass;
TERRASTAGE_EXPORT extern osg::ref_ptr<CcreateScale> eh_createscale;
TERRASTAGE_EXPORT extern CShowlocallay* m_Showlocallay;
TERRASTAGE_EXPORT extern std::string m_findstr;
TERRASTAGE_EXPORT extern bool m_assitshow;
TERRASTAGE_EXPORT extern int nTerrastage;
