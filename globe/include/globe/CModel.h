// The scene node of one object of the object database: a model placed on
// the globe at the record's position with the attitude and scale of its
// attribute text, drawn through a paged level-of-detail node over up to
// four files of the same model ("fine", "middle", "crude", "crude2").
//
// The node is a matrix transform: the local frame at its geographic
// position (on the viewer's map) times its attitude and scale, over the
// model of its style's model symbol, as a model annotation places a model.
#pragma once

#include <globe/GlobeExport.h>

#include <earth/GeoData.h>
#include <earth/Style.h>

#include <osg/Callback>
#include <osg/Drawable>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osg/PagedLOD>
#include <osg/observer_ptr>

#include <string>

namespace DBManage {
class ShowObjProperty;
}
namespace earth {
class MapNode;
}

namespace OBJManage {

struct modeData;

class GLOBE_EXPORT CModel : public osg::MatrixTransform
{
public:
    // The object id: read and written like a 64-bit integer; every write
    // keeps the manager's id index up to date.
    class GLOBE_EXPORT ObjectId
    {
    public:
        ObjectId& operator=(long long id);
        ObjectId& operator=(const ObjectId& rhs) { return *this = rhs.m_value; }
        ObjectId(const ObjectId&) = delete; // a copy would leave the index
        operator long long() const { return m_value; }

    private:
        friend class CModel;
        explicit ObjectId(CModel* owner) : m_owner(owner), m_value(0) {}
        CModel* m_owner;
        long long m_value;
    };

    CModel(earth::MapNode* mapNode, const earth::Symbology::Style& style);
    CModel(const CModel& rhs, const osg::CopyOp& copyop = osg::CopyOp::SHALLOW_COPY);
    const char* className() const override { return "CModel"; }
    const char* libraryName() const override { return "OBJManage"; }

    // Fills the node from an object record: fields, attribute text, the
    // paged node over the model's files, style, position, visibility.
    // False for a null record, an empty or unreadable attribute text, a text
    // without "文件名", or when none of the files exists.
    bool Init(DBManage::ShowObjProperty* record);

    void SetObjVisible(bool visible);
    // On: the shared yellow material; off: the red one when the id is in the
    // manager's colour list, else none.
    void SetModelHighLight(bool on);
    // 1: the shared red material on; 0: off; others: nothing.
    void SetModelColor(int on);
    // Takes position, scale and attitude and places the node again.
    void SetModelData(const modeData& data);
    // Writes the node's state to the object database; its answer (false too
    // for an id that does not fit the database's 32 bits).
    bool SaveAdjustmentModel();
    // The attribute text of the current state (UTF-8 here, GBK in the file).
    std::string createPropertyStr() const;
    // Distance test of the main camera against the model.
    bool updateLod();

    osg::Vec3d GetPos() const { return m_pos; }
    osg::Vec3d GetScale() const { return osg::Vec3d(m_scale); }
    osg::Vec3d Getangle() const { return osg::Vec3d(m_angle); }
    std::string getModelName() const { return m_name; }
    void setQtnID(int id) { m_qtnID = id; }
    int getQtnID() const { return m_qtnID; }

    // The node as a model annotation.
    const earth::Symbology::Style& getStyle() const { return m_style; }
    void setStyle(const earth::Symbology::Style& style);
    const earth::GeoPoint& getPosition() const { return m_position; }
    void setPosition(const earth::GeoPoint& position);
    earth::MapNode* getMapNode() const;
    void setMapNode(earth::MapNode* mapNode);
    // The paged node built by Init (null before).
    osg::PagedLOD* getPagedNode() const { return m_paged.get(); }

    ObjectId m_ID;
    int m_enterID;
    std::string m_fileName; // "文件名" of the attribute text, as read
    std::string m_name;
    bool m_visible;
    double m_radius;
    int m_lodType;
    osg::Vec3d m_pos;     // longitude, latitude (degrees), height (metres)
    osg::Vec3f m_angle;   // heading, pitch, roll (degrees)
    osg::Vec3f m_scale;   // (1, 1, 1) at construction
    osg::Vec3f m_translate;
    int m_qtnID;

protected:
    ~CModel() override;

private:
    void applyPlacement();
    void placeAgain();

    earth::Symbology::Style m_style;
    earth::GeoPoint m_position;
    osg::observer_ptr<earth::MapNode> m_mapNode;
    osg::ref_ptr<osg::PagedLOD> m_paged;
};

// Cull callback of a model's paged node: lets the walk through for paged
// nodes only (shouldTraverse is the hook for a finer test; it passes).
class GLOBE_EXPORT CNCObj : public osg::NodeCallback, public osg::DrawableCullCallback
{
public:
    CNCObj() : m_radius(0.0), m_enterID(0) {}
    CNCObj(const CNCObj& rhs, const osg::CopyOp& copyop = osg::CopyOp::SHALLOW_COPY);
    META_Object(osg, CNCObj);

    void setPosition(const osg::Vec3d& p) { m_position = p; }
    void setRadius(double r) { m_radius = r; }
    void setEnterID(int id) { m_enterID = id; }
    const osg::Vec3d& getPosition() const { return m_position; }
    double getRadius() const { return m_radius; }
    int getEnterID() const { return m_enterID; }

    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;
    virtual bool shouldTraverse(osg::NodeVisitor* nv, osg::Drawable* drawable, osg::RenderInfo* renderInfo) const;

private:
    osg::Vec3d m_position;
    double m_radius;
    int m_enterID;
};

} // namespace OBJManage
