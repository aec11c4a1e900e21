// The plug-in's entry: Create() makes exactly the eight tools of the tool
// bar, with their names, tips and groups; the tools no entry creates have
// no key.
#include <engine/EngineExport.h>
#include <engine/ICommand.h>
#include <engine/MessageCenter.h>

#include <gtest/gtest.h>

#include <QApplication>

// The plug-in's entry is declared by hand here, and the test calls it directly in place of the
// host.
ENGINE_PLUGIN_ENTRY void Create();

TEST(TilesmithEntry, CreateMakesTheEightToolsAndNoOthers)
{
    // The created commands register themselves with the message center, so the lookups below work
    // only after this call.
    Create();
    const struct { const char* key; const char* name; const char* group; bool icon; } tools[] = {
        {"702 p_CMD_MANAGEDIFFWINDOW", "变形监测窗口", "窗口管理", false},
        {"703 p_CMD_MANAGEIMAGEWINDOW", "影像窗口", "窗口管理", false},
        {"704 p_CMD_MANAGESTATIONWINDOW", "站点管理", "窗口管理", false},
        {"600 p_CMD_PTRLSLICETILES", "管线切片", "工具", true},
        {"602 p_CMD_CTMSTOMBTILES", "tmsToMbtiles", "工具", true},
        {"603 p_CMD_CMBTILESTOTMS", "mbtilesToTms", "工具", true},
        {"607 p_CMD_TERRAINOPACITY", "地形透明", "工具", true},
        {"701 p_CMD_MANAGEBASICWINDOW", "基础窗口", "窗口管理", false},
    };
    for (const auto& t : tools) {
        e3d::ICommand* command = e3d::MessageCenter::getCommandFromName(t.key);
        ASSERT_TRUE(command) << t.key;
        EXPECT_EQ(command->Name(), t.name) << t.key;
        EXPECT_EQ(command->ToolTip(), t.name) << t.key;
        EXPECT_EQ(command->CommandType(), t.group) << t.key;
        // The negation turns the null check into "has an icon", so the table checks both that
        // icons are present and that they are absent.
        EXPECT_EQ(!command->GetIcon().isNull(), t.icon) << t.key;
        EXPECT_TRUE(command->IsTool()) << t.key;
    }
    int count = 0;
    // Reset puts the shared walk back at its start. Counting to the end catches an extra tool that
    // the lookups by key would miss.
    e3d::MessageCenter::Reset();
    while (e3d::MessageCenter::Next())
        ++count;
    EXPECT_EQ(count, 8);
    // Each of these would be a valid key if its tool were registered, so a null result shows that
    // the entry leaves it out.
    for (const char* absent : {"604 p_CMD_CTFSTOMBTILES", "605 p_CMD_VECTORSLICETILES", "615 p_CMD_TRACKNODE",
                               "616 p_CMD_ADJUSTOSGBMODEL", "617 p_CMD_EARTHSPLAT"})
        EXPECT_FALSE(e3d::MessageCenter::getCommandFromName(absent)) << absent;
}
