// The object database's three tables, written here once: enterprises (one
// per kind of scene objects: buildings, terrain pieces, pipes), the quadtree
// nodes each enterprise files its objects in, and the objects themselves.
// The globe viewer, the model tools and the clearance tools share them.
//
//   EnterProperty    ID, Name, RootTileID, Type (0 buildings, 1 terrain, other pipes)
//   QuadTreeProperty ID, EnterID, Center ("x,y,z"), Width, Height, Range,
//                    ChildIDs ("1,2"), ObjIDs ("17,18")
//   ShowObjProperty  ID, EnterID, Name, Visible, Attribute (model XML, GBK
//                    bytes), Reserved1..3, Radius, X, Y, Z, LodType
//
// Texts are UTF-8 except Attribute, which holds the model attribute XML in
// the GBK code page (GB18030) as its files always had it.
#pragma once

namespace DBManage {
namespace Schema {

constexpr const char* kEnterTable = "EnterProperty";
constexpr const char* kQuadTreeTable = "QuadTreeProperty";
constexpr const char* kShowObjTable = "ShowObjProperty";

// Creates the tables that are missing; the statements run as one script.
constexpr const char* kCreateTables =
    "CREATE TABLE IF NOT EXISTS EnterProperty ("
    " ID INTEGER PRIMARY KEY, Name TEXT NOT NULL DEFAULT '', RootTileID INTEGER NOT NULL,"
    " Type INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS QuadTreeProperty ("
    " ID INTEGER PRIMARY KEY, EnterID INTEGER NOT NULL DEFAULT 0, Center TEXT NOT NULL DEFAULT '0,0,0',"
    " Width REAL NOT NULL DEFAULT 0, Height REAL NOT NULL DEFAULT 0, Range REAL NOT NULL DEFAULT 0,"
    " ChildIDs TEXT NOT NULL DEFAULT '', ObjIDs TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS ShowObjProperty ("
    " ID INTEGER PRIMARY KEY, EnterID INTEGER NOT NULL, Name TEXT NOT NULL DEFAULT '',"
    " Visible INTEGER NOT NULL DEFAULT 1, Attribute BLOB, Reserved1 REAL NOT NULL DEFAULT 0,"
    " Reserved2 REAL NOT NULL DEFAULT 0, Reserved3 REAL NOT NULL DEFAULT 0, Radius REAL NOT NULL DEFAULT 0,"
    " X REAL NOT NULL DEFAULT 0, Y REAL NOT NULL DEFAULT 0, Z REAL NOT NULL DEFAULT 0,"
    " LodType INTEGER NOT NULL DEFAULT 0);";

} // namespace Schema
} // namespace DBManage
