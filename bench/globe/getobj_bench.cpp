// GetObj over 100,000 scene models: the id index beside the walk of the
// scene that the lookup stands for (getobjNodeVistor from the root).
//
// usage: globe_getobj_bench [models] [lookups]
#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Builds a scene of many models, looks up random ids through the object manager, then finds a
// sample of the same ids by walking the scene graph from the root. Both are reported as time per
// lookup along with their ratio. The walk's answers are also checked against the manager's, and
// the exit code is 0 only if every id was found and every walk agreed, so the run doubles as a
// correctness test.
double seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int models = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int lookups = argc > 2 ? std::atoi(argv[2]) : 2000;
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->InitSceneGraph();

    // as the quadtree files them: enterprise transforms holding tiles of 100
    const auto built = std::chrono::steady_clock::now();
    osg::ref_ptr<osg::Group> enterprise = new osg::MatrixTransform();
    viewer->getBuilding()->addChild(enterprise.get());
    osg::Group* tile = nullptr;
    for (int i = 0; i < models; ++i) {
        // True at i = 0 as well, so a tile exists before the first model is added; 100,000 models
        // make 1000 tiles.
        if (i % 100 == 0) {
            tile = new osg::Group();
            enterprise->addChild(tile);
        }
        osg::ref_ptr<OBJManage::CModel> model = new OBJManage::CModel(nullptr, earth::Symbology::Style());
        model->m_ID = i;
        tile->addChild(model.get());
    }
    std::printf("%d models in %d tiles built in %.2f s\n", models, enterprise->getNumChildren(), seconds(built));

    // A fixed seed repeats the same ids on every run. Ids run from 0 to models - 1, so the
    // remainder names a model that exists, though one may be drawn twice.
    std::mt19937 random(1);
    std::vector<long long> ids(static_cast<size_t>(lookups));
    for (long long& id : ids)
        id = random() % models;

    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    auto start = std::chrono::steady_clock::now();
    size_t found = 0;
    for (long long id : ids)
        found += manager->GetObj(id) != nullptr;
    const double index = seconds(start) / lookups;

    // A walk costs far more than an indexed lookup, so one in twenty ids is walked: 100 for the
    // default 2000, and at least one.
    const int walks = std::max(1, lookups / 20);
    start = std::chrono::steady_clock::now();
    size_t agree = 0;
    for (int i = 0; i < walks; ++i) {
        OBJManage::getobjNodeVistor walk(ids[size_t(i)]);
        viewer->getRoot()->accept(walk);
        agree += walk.result() == manager->GetObj(ids[size_t(i)]);
    }
    // Each pass also calls GetObj for the comparison, so that many average index lookups are taken
    // off the total before dividing.
    const double walk = (seconds(start) - walks * index) / walks;

    std::printf("GetObj by index:   %10.2f us a lookup (%zu of %d found)\n", index * 1e6, found, lookups);
    std::printf("walk of the scene: %10.2f us a lookup (%d walks, %zu agree with the index)\n", walk * 1e6, walks, agree);
    std::printf("ratio (walk / index): %.0f\n", walk / index);
    return found == ids.size() && agree == size_t(walks) ? 0 : 1;
}
