// The image window made by the context and filled from a project database
// on a real MariaDB: the observations of the anomaly's station, read by
// CreatZoomItem.
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/KoImageWindow.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/PipelineDataSet.h"
#include "patrolcore/Zoom_ImgView.h"
#include "patrolcore/ko_showimgwgt.h"

#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>

namespace {

// Runs during static initialisation, before main, so the pointer is ready when the test asks it
// for the port and the login.
LocalMariaDb* const g_db = LocalMariaDb::environment();

// Inserts the node, then reads it back by name and parent id, so the caller gets the id the next
// level needs as its fid. It uses EXPECT because gtest's ASSERT macros cannot return from a
// function that returns a value.
template <typename T>
T addNode(PipelineDataSet* ds, T node, int code)
{
    EXPECT_TRUE(ds->AddNode(node, code));
    T back;
    EXPECT_TRUE(ds->QueryNode("where name='" + ds->mysql->escapeString(node.name) + "' and fid=" +
                                  IntToString(node.fid),
                              code, back));
    return back;
}

} // namespace

TEST(ImageWindowDb, CreatZoomItemShowsTheStationsObservations)
{
    const QString dir = suitetest::freshDir("ortho");
    QDir::setCurrent(dir);   // the context's log view writes ptrllog.log here
    // The ls runs only if the script succeeded, and its listing makes the output non-empty in that
    // case.
    ASSERT_FALSE(suitetest::commandOutput(QString("%1 %2/inspection/tests/make_orthophotos.py %3 && ls %3")
                                              .arg(suitetest::python(), suitetest::sourceDir(), dir))
                     .isEmpty());
    const std::string db = LocalMariaDb::databaseFor().toStdString();
    IPTRLContext::InitPTRLContext();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    for (int t : {0, 1, 2})
        dm->CreateDataset(t);
    auto* ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
    ASSERT_TRUE(ds->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                 g_db->port()));
    ASSERT_TRUE(ds->createdb(db));
    ASSERT_TRUE(ds->connectdb(db));

    // The tree is built from the top because each child stores its parent's stored id in fid: code
    // 1, then 2, 3 and 5, with the observations added under code 7.
    Ko_BasicNode pipeline = addNode(ds, Ko_BasicNode("管线"), 1);
    Ko_BasicNode management("管理处");
    management.fid = pipeline.id;
    management = addNode(ds, management, 2);
    Ko_BasicNode site("站场");
    site.fid = management.id;
    site = addNode(ds, site, 3);
    // The quote and the backslash in the name would break an unescaped query, so this station also
    // tests the escaping on the way in and back.
    Ko_Station station("阀室'A\\");
    station.fid = site.id;
    station = addNode(ds, station, 5);
    const char* names[] = {"ortho1", "ortho2", "ortho0"};
    for (int k = 0; k < 3; ++k) {
        Ko_StationItem it;
        it.fid = station.id;
        // The dates run 2019, 2020, 2021, and the all-zero ortho0 gets the last one.
        it.obdata = Ko_Time{2019 + k, 5, 3};
        it.dom.path = (dir + "/" + names[k] + ".tif").toStdString();
        ASSERT_TRUE(ds->AddItem(it, 7));
    }
    std::vector<Ko_StationItem> stored;
    ASSERT_TRUE(station.GetItems(stored));
    ASSERT_EQ(stored.size(), 3u);

    auto* window = dynamic_cast<KoImageWindow*>(IPTRLContext::Instance()->GetImageWindow());
    ASSERT_TRUE(window);
    window->resize(500, 700);
    window->show();
    // Mode 2 shows every period instead of the compared pair. It is set before CreatZoomItem so
    // that all three observations become views.
    window->content()->OnChangeMuiView(2);
    SdiffData patch;
    patch.valid = false;
    // Centre of pixel (100, 80) with half-unit pixels: x = 500000 + 50.25 = 500050.25, y = 4400100
    // - 40.25 = 4400059.75.
    patch.center[0] = 500000.0 + 100.5 * 0.5;
    patch.center[1] = 4400100.0 - 80.5 * 0.5;
    Ko_StationItem current = stored[1];
    window->CreatZoomItem(current, patch);
    ko_showimgwgt* content = window->content();
    ASSERT_EQ(content->views().size(), 3u);
    EXPECT_EQ(content->tabs()->count(), 1);   // the all-zero orthophoto gets no page
    EXPECT_EQ(content->tabs()->widget(0)->findChildren<Zoom_ImgView*>().size(), 2);

    // An observation whose station row is gone: nothing changes.
    Ko_StationItem orphan = stored[0];
    // The test added a single station, so an id 1000 higher matches no row.
    orphan.fid = station.id + 1000;
    window->CreatZoomItem(orphan, patch);
    EXPECT_EQ(content->views().size(), 3u);
    window->clear();
    EXPECT_TRUE(content->views().empty());
}
