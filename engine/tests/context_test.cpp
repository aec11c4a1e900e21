// The engine context and factory: one context per process, the loaded data
// lists, the model records, list removals, the palette and the bridge.
#include <engine/EngineFactory.h>
#include <engine/IEngineContext.h>
#include <engine/IObjectProperty.h>
#include <engine/IOsgtWindow.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTreeWidgetItem>

#include <memory>

using e3d::IEngineContext;

namespace {

// Runs each test against a context that SetUp makes and TearDown releases, so one test's settings
// do not reach the next. The unique_ptr members delete the window and the bridge only when the
// fixture object goes, which is after Release, and in reverse order of declaration: the bridge,
// then the window.
class Context : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use ctx
        // without checking it.
        ASSERT_TRUE(IEngineContext::InitContext());
        ctx = IEngineContext::Instance();
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        // The window and the bridge are left to their owner (the host);
        // here the test is that owner.
        window.reset(ctx->GetOsgWindow());
        bridge.reset(ctx->GetObjectProperty());
        // Comes last because the two pointers above are asked of the context, and Instance() gives
        // null after Release.
        ctx->Release();
    }
    IEngineContext* ctx = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QObject> bridge;
};

} // namespace

TEST_F(Context, InitContextTwiceKeepsOneContext)
{
    // SetUp has already made the context, so this is the second call. It must report success and
    // leave the pointer as it was.
    EXPECT_TRUE(IEngineContext::InitContext());
    EXPECT_EQ(IEngineContext::Instance(), ctx);
    EXPECT_EQ(IEngineContext::EC, ctx);
}

TEST_F(Context, ReleaseLetsALaterInitContextStartAfresh)
{
    // Does by hand what TearDown does, because the context is released in mid-test and TearDown
    // will see only the second one.
    window.reset(ctx->GetOsgWindow());
    bridge.reset(ctx->GetObjectProperty());
    ctx->Release();
    EXPECT_EQ(IEngineContext::Instance(), nullptr);
    ASSERT_TRUE(IEngineContext::InitContext());
    ctx = IEngineContext::Instance();
    ASSERT_NE(ctx, nullptr);
    // A value written and read back shows that the new context works, not just that its pointer is
    // set.
    ctx->SetUserName("again");
    EXPECT_EQ(ctx->GetUserName(), "again");
    // Deletes the first context's window and bridge while the second context lives. TearDown then
    // fills the emptied pointers with the second pair.
    window.reset();
    bridge.reset();
}

// Needs no context, so it is a plain TEST. Names match by case: "OSGWindow" makes an object,
// "osgwindow" gives null, and so do the empty name and names the factory does not make.
TEST(EngineFactory, CreatesByExactName)
{
    struct Case
    {
        const char* name;
        bool made;
    };
    const Case cases[] = {{"OSGWindow", true},       {"ObjectProperty", true}, {"engineContext", false},
                          {"ListAttrib", false},     {"osgwindow", false},     {"", false}};
    for (const Case& c : cases) {
        void* made = e3d::EngineFactory::Create(c.name);
        EXPECT_EQ(made != nullptr, c.made) << c.name;
        // The factory returns void*, which cannot be deleted as such. Each object is cast back to
        // the interface its name stands for, so that the right destructor runs; the null results
        // need no delete.
        if (std::string(c.name) == "OSGWindow")
            delete static_cast<e3d::IOsgtWindow*>(made);
        else if (std::string(c.name) == "ObjectProperty")
            delete static_cast<e3d::IObjectProperty*>(made);
    }
}

TEST_F(Context, StartsWithItsDefaults)
{
    EXPECT_EQ(ctx->GetListAttrib(), nullptr);
    EXPECT_NE(ctx->GetOsgWindow(), nullptr);
    EXPECT_NE(ctx->GetObjectProperty(), nullptr);
    EXPECT_EQ(ctx->GetMainWindow(), nullptr);
    EXPECT_EQ(ctx->GetDataTree(), nullptr);
    EXPECT_FALSE(ctx->GetDatabase().isValid());
    // QString tells null from empty: the user name starts null, while the last folder starts empty
    // but not null.
    EXPECT_TRUE(ctx->GetUserName().isNull());
    EXPECT_TRUE(ctx->GetLastFolder().isEmpty());
    EXPECT_FALSE(ctx->GetLastFolder().isNull());
    EXPECT_FALSE(ctx->GetExtraText().isNull());
    EXPECT_FALSE(ctx->GetMapSRS().valid());
    // The palette is compared element by element and exactly, so both the order of the eight
    // colours and their alpha of 0.5 count.
    const std::vector<osg::Vec4f> want = {{0.29f, 0.70f, 0.51f, 0.5f}, {1.0f, 0.49f, 0.25f, 0.5f},
                                          {0.94f, 0.90f, 0.55f, 0.5f}, {0.74f, 0.56f, 0.56f, 0.5f},
                                          {1, 0, 0, 0.5f},             {0, 1, 0, 0.5f},
                                          {0, 0, 1, 0.5f},             {1, 1, 0, 0.5f}};
    EXPECT_EQ(ctx->GetColorPalette(), want);
    ctx->SetLastFolder("/data/x");
    EXPECT_EQ(ctx->GetLastFolder(), "/data/x");
}

TEST_F(Context, LoadedDataGoesToTheListOfItsKind)
{
    struct Case
    {
        const char* text;
        int list;          // -1: nothing added
        const char* name;
    };
    // The text before the first '$' picks the list and the text up to the next '$' is the name, so
    // "OSGB$first$second" adds "first" to list 0. "Models" and "simpleModel" share list 7. A kind
    // in the wrong case, an unknown or empty kind, or a text without '$' adds nothing.
    const Case cases[] = {
        {"OSGB$tiles", 0, "tiles"},     {"LIDAR$cloud", 1, "cloud"},   {"IMAGE$dom", 2, "dom"},
        {"HEIGHT$dem", 3, "dem"},       {"VECTOR$roads", 4, "roads"},  {"JKMODEL$jk", 5, "jk"},
        {"Building$b", 6, "b"},         {"Models$m1", 7, "m1"},        {"simpleModel$m1", 7, "m1"},
        {"OSGB$first$second", 0, "first"},
        {"osgb$lower", -1, ""},         {"Other$x", -1, ""},           {"$x", -1, ""},
        {"OSGB", -1, ""},               {"", -1, ""},
    };
    for (const Case& c : cases) {
        // A copy, because GetLoadedData points at the lists that the next call changes. Comparing
        // all lists with it also catches a name that lands in a second list.
        const e3d::LoadedDataLists before = *ctx->GetLoadedData();
        ctx->AddLoadedData(QString::fromUtf8(c.text));
        e3d::LoadedDataLists want = before;
        if (c.list >= 0)
            want[c.list].push_back(c.name);
        EXPECT_EQ(*ctx->GetLoadedData(), want) << c.text;
    }
    const e3d::LoadedDataLists& lists = *ctx->GetLoadedData();
    // Fatal on failure, because the loop below indexes lists 0 to 7.
    ASSERT_EQ(lists.size(), 8u);
    const char* kinds[] = {"OSGB", "LIDAR", "IMAGE", "HEIGHT", "VECTOR", "JKMODEL", "Building", "simpleModel"};
    // The first entry of each list is its kind's own name and stays in front, so loaded names
    // follow from index 1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lists[i].front(), kinds[i]);
}

TEST_F(Context, ModelRecordsAreRemovedByTheirFirstItem)
{
    // The items belong to no tree; only their addresses matter, as the keys of the records.
    QTreeWidgetItem shared, other;
    ctx->AddModelRecord(e3d::ModelRecord{}); // a record without entries is passed over
    ctx->AddModelRecord({{&shared, "m1"}});
    ctx->AddModelRecord({{&other, "m2"}});
    ctx->AddModelRecord({{&shared, "m3"}});
    // "m1" and "m3" have the same item, but one call removes one record, the earlier. Four records
    // become three and "m3" stays.
    ctx->RemoveModelRecord(&shared);
    const std::vector<e3d::ModelRecord> left = ctx->GetModelRecords();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_TRUE(left[0].empty());
    EXPECT_EQ(left[1].begin()->second, "m2");
    EXPECT_EQ(left[2].begin()->second, "m3");

    // The empty record holds no item, not even a null one.
    ctx->AddModelRecord({{nullptr, "no item"}});
    // The null key matches the record just added, the fourth, and must not match the empty one at
    // the front, so the same three are left.
    ctx->RemoveModelRecord(nullptr);
    const std::vector<e3d::ModelRecord> after = ctx->GetModelRecords();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].empty());
    EXPECT_EQ(after[2].begin()->second, "m3");
}

TEST_F(Context, RemovingALayerTakesEveryEqualEntryOfThatListOnly)
{
    // Both lists get the same three entries, so a removal that touched the wrong list would show
    // in the other's size.
    for (const char* s : {"a$1", "b$2", "a$1"}) {
        ctx->AddOsgbLayer(s);
        ctx->AddAuxName(s);
    }
    ctx->RemoveOsgbLayer("a$1");
    EXPECT_EQ(ctx->GetOsgbLayers(), std::vector<QString>{"b$2"});
    EXPECT_EQ(ctx->GetAuxNames().size(), 3u);
    ctx->RemoveAuxName("b$2");
    // The entries that stay keep their order and their duplicates.
    EXPECT_EQ(ctx->GetAuxNames(), (std::vector<QString>{"a$1", "a$1"}));
}

TEST_F(Context, TheBridgeEmitsWhatPlugInsReport)
{
    e3d::IObjectProperty* p = ctx->GetObjectProperty();
    // A spy records only what is emitted while it lives, so all of them are set up before the
    // first emit. Each signal has its own spy, which shows an emit that raises the wrong one.
    QSignalSpy jk(p, &e3d::IObjectProperty::AddJKItem), jkOut(p, &e3d::IObjectProperty::RemoveJKItem),
        model(p, &e3d::IObjectProperty::AddModelItem), pipe(p, &e3d::IObjectProperty::AddPipelItem),
        add(p, &e3d::IObjectProperty::AddTreeItem), remove(p, &e3d::IObjectProperty::RemoveTreeItem),
        get(p, &e3d::IObjectProperty::GetTreeItems), clear(p, &e3d::IObjectProperty::ClearTreeItem);
    p->emitAddJKItem("jk1");
    p->emitRemoveJKItem("jk1");
    p->emitAddModelItem("m");
    p->emitAddPipelItem();
    p->emitAddTreeItem("label", "group");
    p->emitRemoveTreeItem("label", "group");
    p->emitGetTreeItems();
    p->emitClearTreeItem();
    // takeFirst gives the arguments of the first emission, in order. The signals without arguments
    // are checked by their count instead.
    EXPECT_EQ(jk.takeFirst(), QVariantList{"jk1"});
    EXPECT_EQ(jkOut.takeFirst(), QVariantList{"jk1"});
    EXPECT_EQ(model.takeFirst(), QVariantList{"m"});
    EXPECT_EQ(pipe.count(), 1);
    EXPECT_EQ(add.takeFirst(), (QVariantList{"label", "group"}));
    EXPECT_EQ(remove.takeFirst(), (QVariantList{"label", "group"}));
    EXPECT_EQ(get.count(), 1);
    EXPECT_EQ(clear.count(), 1);
}
