// The osgDB reader of the quadtree node files "<id>.qtn" that the
// enterprises' paged tiles name: it reads node <id> from the open object
// database and builds the node's content, so that saved models show again
// after a restart. The content is a group with the models filed in the node
// and a paged tile for each child node. It runs on the database pager's
// thread (the object database takes its own lock).
#include "QuadTreeTile.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <objectdb/DBManage.h>

#include <osg/Notify>
#include <osgDB/FileNameUtils>
#include <osgDB/Registry>

#include <algorithm>

namespace OBJManage {

namespace {

// The node ids above a tile, carried down in its children's options so that
// a child list naming an ancestor does not page the same nodes forever.
const char* const kAncestors = "qtn.ancestors";

class ReaderWriterQtn : public osgDB::ReaderWriter
{
public:
    ReaderWriterQtn() { supportsExtension("qtn", "quadtree node of the object database"); }
    const char* className() const override { return "Object database quadtree node reader"; }

    ReadResult readNode(const std::string& fileName, const osgDB::Options* options) const override
    {
        if (!acceptsExtension(osgDB::getLowerCaseFileExtension(fileName)))
            return ReadResult::FILE_NOT_HANDLED;
        int id;
        if (!parseId(osgDB::getNameLessExtension(osgDB::getSimpleFileName(fileName)), id))
            return ReadResult("quadtree node file name \"" + fileName + "\" is not a node id");
        DBManage::SQLiteDBManager* db = DBManage::getDBManger();
        osg::ref_ptr<DBManage::QuadTreeProperty> node = db->QuadTreeQueryInfo(id);
        if (!node.valid())
            return ReadResult::FILE_NOT_FOUND;

        std::vector<int> ancestors;
        if (options)
            for (const std::string& token : splitIds(options->getPluginStringData(kAncestors))) {
                int a;
                if (parseId(token, a))
                    ancestors.push_back(a);
            }
        ancestors.push_back(id);

        osg::ref_ptr<osg::Group> group = new osg::Group();
        group->setName(std::to_string(id) + ".qtn");
        earth::MapNode* map = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        for (const std::string& token : splitIds(node->m_ObjIDs)) {
            int objectId;
            if (!parseId(token, objectId) || GetObjManager()->isFiledDirectly(objectId))
                continue;
            osg::ref_ptr<DBManage::ShowObjProperty> record = db->ShowObjQueryInfo(objectId);
            if (!record.valid())
                continue;
            osg::ref_ptr<CModel> model = new CModel(map, earth::Symbology::Style(""));
            if (!model->Init(record.get())) {
                OSG_NOTICE << "globe: object " << objectId << " of quadtree node " << id
                           << " has no model file to show" << std::endl;
                continue;
            }
            model->setQtnID(id);
            group->addChild(model.get());
        }

        std::string path;
        for (int a : ancestors)
            path += (path.empty() ? "" : ",") + std::to_string(a);
        for (const std::string& token : splitIds(node->m_ChildIDs)) {
            int childId;
            if (!parseId(token, childId))
                continue;
            if (std::find(ancestors.begin(), ancestors.end(), childId) != ancestors.end()) {
                OSG_WARN << "globe: quadtree node " << id << " names node " << childId
                         << " above it as a child; left out" << std::endl;
                continue;
            }
            osg::ref_ptr<DBManage::QuadTreeProperty> child = db->QuadTreeQueryInfo(childId);
            if (!child.valid())
                continue;
            osg::ref_ptr<osgDB::Options> childOptions =
                options ? options->cloneOptions() : new osgDB::Options();
            childOptions->setPluginStringData(kAncestors, path);
            group->addChild(createQuadTreeTile(*child, childOptions.get()));
        }
        return group.release();
    }
};

osgDB::RegisterReaderWriterProxy<ReaderWriterQtn> s_qtnReader;

} // namespace
} // namespace OBJManage
