// The object database: scene objects (buildings, terrain pieces, pipes) of
// the globe, their enterprises and the quadtree each enterprise files its
// objects in, kept in one SQLite file (tables in objectdb/Schema.h).
//
// One process-wide manager, getDBManger(), serves every caller; it holds one
// open file at a time and may be called from any thread (each call takes
// the manager's lock). Records are reference counted: the manager creates
// them, callers hold them in osg::ref_ptr. Values go to SQLite as bound
// parameters only. Ids are the 32-bit ids of the tables.
//
// Failures: queries give null, writes give false; lastError() says why.
#pragma once

#include <objectdb/ObjectdbExport.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <memory>
#include <string>
#include <vector>

namespace DBManage {

// One enterprise: the owner of a kind of scene objects.
class OBJECTDB_EXPORT EnterProperty : public osg::Referenced
{
public:
    int m_ID = 0;
    int m_RootTileID = 0; // its root quadtree node
    int m_Type = 0;       // 0 buildings, 1 terrain, any other value pipes
    std::string m_Name;
};

// One quadtree node of an enterprise.
class OBJECTDB_EXPORT QuadTreeProperty : public osg::Referenced
{
public:
    int m_ID = 0;
    int m_EnterID = 0;
    std::string m_Center = "0,0,0"; // "x,y,z" in the map's reference system
    double m_Width = 0.0;           // extent along x (degrees of longitude)
    double m_Height = 0.0;          // extent along y
    double m_Range = 0.0;           // farthest viewing distance of the node, metres
    std::string m_ChildIDs;         // "3,4,5"; empty for a leaf
    std::string m_ObjIDs;           // ids of the objects filed here, "17,18"
};

// One scene object.
class OBJECTDB_EXPORT ShowObjProperty : public osg::Referenced
{
public:
    int m_ID = 0;
    int m_EnterID = 0;
    std::string m_Name;
    int m_Visible = 1;
    std::string m_Attribute; // the model attribute XML, UTF-8 here (GBK in the file)
    double m_Reserved[3] = {0.0, 0.0, 0.0};
    double m_Radius = 0.0; // metres
    double m_X = 0.0, m_Y = 0.0, m_Z = 0.0;
    int m_LodType = 0;
};

class OBJECTDB_EXPORT SQLiteDBManager
{
public:
    SQLiteDBManager();
    ~SQLiteDBManager();
    SQLiteDBManager(const SQLiteDBManager&) = delete;
    SQLiteDBManager& operator=(const SQLiteDBManager&) = delete;

    // Opens an existing object database for every later call (closing the
    // one open before). False when the file is missing or lacks the tables.
    bool ReadSQLiteDBFile(const std::string& path);
    // The same, but creates the file and any missing table first.
    bool CreateSQLiteDBFile(const std::string& path);
    void Close();
    bool isOpen() const;
    std::string lastError() const;

    // Loads every enterprise, in id order, into m_EnterPropertyVec.
    bool ReadEnterProperty();
    std::vector<osg::ref_ptr<EnterProperty>> m_EnterPropertyVec;

    osg::ref_ptr<EnterProperty> EnterQueryInfo(int id);
    // Inserts or replaces under the record's id.
    bool EnterUpdateInfo(const EnterProperty* record);

    osg::ref_ptr<QuadTreeProperty> QuadTreeQueryInfo(int id);
    bool QuadTreeUpdateInfo(const QuadTreeProperty* record);

    osg::ref_ptr<ShowObjProperty> ShowObjQueryInfo(int id);
    // The object that bears `name` (UTF-8, compared whole and exactly), the
    // one with the lowest id when several do; null when none does.
    osg::ref_ptr<ShowObjProperty> ShowObjQueryInfoByName(const std::string& name);
    // False when nothing was deleted (no such object) or on error.
    bool ShowObjDelInfo(int id);
    bool ShowObjUpdateInfo(const ShowObjProperty* record);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process-wide manager (the name is the one callers have always used).
OBJECTDB_EXPORT SQLiteDBManager* getDBManger();

// The 32-bit id of a 64-bit one, or false when it does not fit: callers
// refuse such ids rather than reach another object by a cut-off id.
OBJECTDB_EXPORT bool toObjectId(long long id, int& out);

} // namespace DBManage
