/*
 * Maps an object id to the models carrying it; several models may share an id. Adding, moving and
 * removing keep the table in step, and find turns its observers into strong references, all under
 * one mutex.
 */
#include "ModelIndex.h"

#include <osg/observer_ptr>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace OBJManage {
namespace ModelIndex {

namespace {

struct Entry
{
    CModel* raw; // to find the entry again once the observer has gone quiet
    osg::observer_ptr<CModel> model;
};

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::unordered_map<long long, std::vector<Entry>>& table()
{
    static std::unordered_map<long long, std::vector<Entry>> t;
    return t;
}

// The caller must already hold lock(), since a std::mutex cannot be taken twice by one thread. An
// id left without models loses its table entry.
void removeLocked(CModel* model, long long id)
{
    auto it = table().find(id);
    if (it == table().end())
        return;
    std::vector<Entry>& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [model](const Entry& e) { return e.raw == model; }), list.end());
    if (list.empty())
        table().erase(it);
}

} // namespace

void add(CModel* model, long long id)
{
    std::lock_guard<std::mutex> guard(lock());
    table()[id].push_back(Entry{model, model});
}

void move(CModel* model, long long from, long long to)
{
    if (from == to)
        return;
    std::lock_guard<std::mutex> guard(lock());
    removeLocked(model, from);
    table()[to].push_back(Entry{model, model});
}

void remove(CModel* model, long long id)
{
    std::lock_guard<std::mutex> guard(lock());
    removeLocked(model, id);
}

std::vector<osg::ref_ptr<CModel>> find(long long id)
{
    std::vector<osg::ref_ptr<CModel>> found;
    std::lock_guard<std::mutex> guard(lock());
    auto it = table().find(id);
    if (it == table().end())
        return found;
    for (const Entry& e : it->second) {
        osg::ref_ptr<CModel> m;
        // The observer yields nothing once its model is being destroyed, so such entries are
        // skipped.
        if (e.model.lock(m))
            found.push_back(m);
    }
    return found;
}

} // namespace ModelIndex
} // namespace OBJManage
