// Spillmark's commands beside Lineworks's (both number a command 201):
// "201 New_MeasureArea" and "201 new pipeline " are two commands with a
// button each, Spillmark's in the tool bar group "油田管线巡检". (What the
// buttons do, their boxes and forms answered by clicks, is tested in
// globehost: spillmark_e2e_test and inspection_plugins_e2e_test.)
#include "PipelineCommands.h"
#include "SpillmarkCommands.h"

#include <engine/MessageCenter.h>

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

TEST(Spillmark, TheTwo201CommandsHaveAButtonEach)
{
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    for (e3d::ICommand* c : std::initializer_list<e3d::ICommand*>{
             new CnewMeasureArea, new CdeleteMeasureArea, new CpipeSimulat, new Coildrawarea, new Coildrawpoint,
             new Cnewpipeline})
        c->createselfUI(&bar, layout);
    auto button = [&](const std::string& key) {
        e3d::ICommand* c = e3d::MessageCenter::getCommandFromName(key);
        return c ? bar.findChild<QToolButton*>(QString::fromStdString(c->Name())) : nullptr;
    };
    QToolButton* survey = button("201 New_MeasureArea");
    QToolButton* pipeline = button("201 new pipeline ");
    ASSERT_TRUE(survey && pipeline);
    EXPECT_NE(survey, pipeline);
    EXPECT_EQ(survey->text(), "新建测区");
    EXPECT_EQ(pipeline->text(), "新建管段");
    for (const char* key : {"201 New_MeasureArea", "202 Delete_MeasureArea", "203 Pipeline_Simulat", "204 Draw_AREA",
                            "205 Draw_Point"})
        EXPECT_EQ(e3d::MessageCenter::getCommandFromName(key)->CommandType(), "油田管线巡检") << key;
    EXPECT_EQ(button("203 Pipeline_Simulat")->toolTip(), "仿真出真实管线");
    e3d::MessageCenter::DestroyAllCommands();
}
