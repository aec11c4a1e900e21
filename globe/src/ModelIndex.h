// The index behind CObjManager::GetObj: every live model under its object
// id. Models may be made and dropped on the database pager's thread (the
// quadtree reader), so the index has its own lock and hands out strong
// references only through observers.
#pragma once

#include <globe/CModel.h>

#include <osg/ref_ptr>

#include <vector>

namespace OBJManage {
namespace ModelIndex {

void add(CModel* model, long long id);
void move(CModel* model, long long from, long long to);
void remove(CModel* model, long long id);
// The live models with that id, in no particular order.
std::vector<osg::ref_ptr<CModel>> find(long long id);

} // namespace ModelIndex
} // namespace OBJManage
