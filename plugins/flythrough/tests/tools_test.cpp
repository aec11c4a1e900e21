// The path tools without a globe: the name dialogs and the texts refuse
// names the store could not keep and lose no path, the manager command's texts (set current, clear current,
// rename, delete), the 101st numbered name is reported, editing stores
// under the curve's own path, and a missing car model is reported.
#include "AnimationTools.h"
#include "CFlyVisual.h"
#include "CXGeneratePathHandler.h"
#include "CXPathManager.h"
#include "CXPathManagerCommand.h"
#include "EditPathHandler.h"
#include "ImportReferCordDialog.h"
#include "PathNameDialogs.h"
#include "PathTexts.h"
#include "VehicleVisual.h"

#include "screenboxes.h"
#include "testsupport.h"

#include <engine/MessageCenter.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

using namespace flythrough;

namespace {

// The tools' message boxes, read and answered "确定" on the screen.
using Boxes = screenboxes::Clicker;

osg::ref_ptr<osg::Vec3dArray> pointsOf(std::initializer_list<osg::Vec3d> list)
{
    return new osg::Vec3dArray(list.begin(), list.end());
}

CXPathManager* freshStore(const QString& name)
{
    CXPathManager* store = CXPathManager::Instance();
    store->reset();
    store->setFile(suitetest::freshDir(name) + "/road.xml");
    store->ReadPaths();
    return store;
}

} // namespace

TEST(PathNameDialog, RefusesSeparatorsAndBlanks)
{
    Boxes boxes;
    PathNameDialog dialog(nullptr);
    QSignalSpy named(&dialog, &PathNameDialog::S_OKClicked);
    const struct
    {
        const char* text;
        bool taken;
    } cases[] = {{"a,b", false}, {"a b", false}, {"", false}, {"北京", true}};
    for (const auto& c : cases) {
        dialog.show();
        dialog.lineEdit->setText(QString::fromUtf8(c.text));
        dialog.okBtn->click();
        EXPECT_EQ(named.size(), c.taken ? 1 : 0) << c.text;
        EXPECT_EQ(dialog.isVisible(), !c.taken) << c.text;
    }
    EXPECT_EQ(boxes.texts().size(), 3);
    EXPECT_EQ(named.at(0).at(0).toInt(), 1);
    EXPECT_EQ(named.at(0).at(1).toString(), QString::fromUtf8("北京"));

    PathRenameDialog rename(nullptr);
    rename.renameLE->setText("x y");
    rename.okBtn->click();
    EXPECT_EQ(rename.result(), 0); // not accepted
    EXPECT_EQ(boxes.texts().size(), 4);
}

// Opened over the main window, the rename dialog is a window of its own
// (as a child widget it would lie under the 3D view).
TEST(PathNameDialog, RenameOverAWindowIsAWindowOfItsOwn)
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    PathRenameDialog rename(&main);
    EXPECT_TRUE(rename.isWindow());
    EXPECT_EQ(rename.parentWidget(), &main);
    rename.show();
    EXPECT_TRUE(rename.windowHandle() && rename.windowHandle()->parent() == nullptr);
}

TEST(PathManagerCommand, TextsChangeTheStore)
{
    CXPathManager* store = freshStore("manager");
    store->AddPath("a", pointsOf({{1, 0, 0}, {2, 0, 0}}).get());
    store->AddPath("b", pointsOf({{3, 0, 0}}).get());
    CXPathManagerCommand command;

    command.OnMessage(std::string(kSetCurrentText) + "a");
    ASSERT_NE(store->GetCurrentCurve(), nullptr);
    EXPECT_EQ(store->GetCurrentCurve()->pathName(), "a");
    EXPECT_EQ(store->GetCurrentCurve()->points(), store->GetPaths()["a"].get()); // shared, not copied
    EXPECT_EQ(store->m_currentName, "a");
    command.OnMessage(std::string(kSetCurrentText) + "none");
    EXPECT_EQ(store->m_currentName, "a");

    // Clear current: nothing current, nothing deleted.
    command.OnMessage(std::string(kClearCurrentText) + "a");
    EXPECT_EQ(store->GetCurrentCurve(), nullptr);
    EXPECT_TRUE(store->m_currentName.empty());
    EXPECT_EQ(store->GetPaths().size(), 2u);

    // A rename onto a taken name is refused; words after the second ignored.
    command.OnMessage(std::string(kRenameText) + "a b");
    EXPECT_EQ(store->GetPaths()["b"]->size(), 1u);
    EXPECT_EQ(store->GetPaths().count("a"), 1u);
    command.OnMessage(std::string(kRenameText) + "a c d");
    EXPECT_EQ(store->GetPaths().count("c"), 1u);
    EXPECT_EQ(store->GetPaths().count("a"), 0u);

    command.OnMessage(std::string(kDeleteText) + "c");
    command.OnMessage(kHidePathText);
    EXPECT_EQ(store->GetPaths().size(), 1u);
    QFile file(store->file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("<PathName Name=\"c\""));
}

// Names as a user gives them: typed into the name and the rename dialogs
// (OK), in the manager's rename text and the drawing tool's name text. A
// name the file cannot hold is refused with a box; every other is taken.
// Either way the file reads back with every path, as a store started
// again on it sees them.
TEST(PathNames, WhatTheFileCannotHoldIsRefusedAndNoPathIsLost)
{
    const struct
    {
        const char* what;
        QString name;     // typed
        std::string text; // in the texts ("" : the name's UTF-8)
        bool taken;
    } cases[] = {
        {"U+0001", QString::fromUtf8("a\x01" "b"), "", false},
        {"U+001F", QString::fromUtf8("a\x1f" "b"), "", false},
        {"U+FFFE", QString("a") + QChar(0xFFFE), "", false},
        {"U+FFFF", QString("a") + QChar(0xFFFF), "", false},
        {"lone surrogate", QString("a") + QChar(0xD800) + "b", "a\xed\xa0\x80" "b", false},
        {"outside GBK", QString::fromUtf8("😀"), "", false},
        {"XML specials", QString::fromUtf8("a&b<c>\"'"), "", true},
        {"references", QString::fromUtf8("&#1;&amp;]]>"), "", true},
        {"CJK", QString::fromUtf8("长安街"), "", true},
        {"long", QString(2000, QChar(0x957F)), "", true},
    };
    Boxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.text.empty() ? c.name.toStdString() : c.text;
        CXPathManager* store = freshStore("names");
        store->AddPath("甲", pointsOf({{-2175436.25, 4385209.5, 4070142.75}}).get());
        store->AddPath("乙", pointsOf({{1, 2, 3}, {4, 5, 6}}).get());
        int shown = boxes.texts().size();

        PathNameDialog name(nullptr);
        QSignalSpy named(&name, &PathNameDialog::S_OKClicked);
        name.lineEdit->setText(c.name);
        name.okBtn->click();
        EXPECT_EQ(named.size(), c.taken ? 1 : 0);
        PathRenameDialog rename(nullptr);
        rename.renameLE->setText(c.name);
        rename.okBtn->click();
        EXPECT_EQ(rename.result() == QDialog::Accepted, c.taken);
        if (c.taken)
            EXPECT_EQ(rename.getNewName(), c.name);
        shown += c.taken ? 0 : 2;
        EXPECT_EQ(boxes.texts().size(), shown) << boxes.texts().join("|").toStdString();

        CXPathManagerCommand command;
        command.OnMessage(std::string(kRenameText) + "甲 " + text);
        CXGeneratePathHandler draw;
        draw.OnMessage(std::string(kPathNameText) + text);
        shown += c.taken ? 0 : 2;
        EXPECT_TRUE(suitetest::waitUntil([&] { return boxes.texts().size() >= shown; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.texts().size(), shown) << boxes.texts().join("|").toStdString();
        if (!c.taken)
            EXPECT_TRUE(boxes.texts().value(shown - 1).contains("不能保存的字符")) << boxes.texts().join("|").toStdString();

        const std::string first = c.taken ? text : "甲";
        PathMap meant;
        meant[first] = pointsOf({{-2175436.25, 4385209.5, 4070142.75}});
        meant["乙"] = pointsOf({{1, 2, 3}, {4, 5, 6}});
        EXPECT_TRUE(store->writeError().isEmpty()) << store->writeError().toStdString();
        const QString file = store->file();
        store->reset();
        store->setFile(file);
        EXPECT_TRUE(store->ReadPaths()) << store->readError().toStdString();
        const PathMap back = store->GetPaths();
        ASSERT_EQ(back.size(), 2u);
        for (const auto& entry : meant) {
            ASSERT_EQ(back.count(entry.first), 1u);
            EXPECT_EQ(back.at(entry.first)->asVector(), entry.second->asVector());
        }
    }
}

TEST(PathDrawing, TheHundredAndFirstNameIsReported)
{
    Boxes boxes;
    CXPathManager* store = freshStore("numbered");
    store->AddPath("road", pointsOf({{1, 1, 1}}).get());
    store->AddPath("road1", pointsOf({{1, 1, 1}}).get());
    EXPECT_EQ(CXGeneratePathHandler::uniqueName("road"), "road2");
    for (int i = 2; i <= 100; ++i)
        store->AddPath("road" + std::to_string(i), pointsOf({{1, 1, 1}}).get());
    EXPECT_EQ(CXGeneratePathHandler::uniqueName("road"), "");
    CXGeneratePathHandler draw;
    draw.OnMessage(std::string(kPathNameText) + "road");
    EXPECT_TRUE(suitetest::waitUntil([&] { return !boxes.texts().isEmpty(); }, 5000));
    EXPECT_TRUE(boxes.texts().value(0).contains("road")) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(store->GetPaths().size(), 101u);
}

TEST(PathEditing, StoresUnderTheCurvesOwnName)
{
    CXPathManager* store = freshStore("editing");
    store->AddPath("a", pointsOf({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}).get());
    store->AddPath("b", pointsOf({{9, 9, 9}}).get());
    CXPathManagerCommand command;
    command.OnMessage(std::string(kSetCurrentText) + "a");
    store->m_currentName = "b"; // the current name names another path

    EditPathHandler edit;
    edit.InitInstance();
    ASSERT_EQ(edit.state(), 0);
    ASSERT_EQ(edit.draggers().size(), 3u);
    EXPECT_EQ(edit.draggers()[2]->position(), osg::Vec3d(3, 0, 0));
    edit.movePoint(1, osg::Vec3d(2, 5, 0));
    EXPECT_EQ((*store->GetPaths()["a"])[1], osg::Vec3d(2, 5, 0)); // the shared array
    EXPECT_EQ(store->GetCurrentCurve()->pathName(), "a");
    edit.rightClick();
    EXPECT_EQ(edit.state(), 1);
    EXPECT_TRUE(edit.draggers().empty());
    QFile file(store->file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("Point=\"2 5 0 \"")) << bytes.toStdString();
    EXPECT_EQ(store->GetPaths()["b"]->size(), 1u);
    edit.rightClick();
    EXPECT_EQ(store->GetCurrentCurve(), nullptr);
    EXPECT_EQ(edit.state(), 2);
}

TEST(VehicleMode, MissingCarModelIsReported)
{
    Boxes boxes;
    VehicleVisual vehicle;
    vehicle.m_modelFile = (suitetest::freshDir("car") + "/car1.ive").toStdString();
    EXPECT_FALSE(vehicle.place(osg::Vec3d(-2175436, 4385209, 4070142)));
    EXPECT_EQ(vehicle.car(), nullptr);
    EXPECT_TRUE(suitetest::waitUntil([&] { return !boxes.texts().isEmpty(); }, 5000));
    EXPECT_TRUE(boxes.texts().value(0).contains("car1.ive"));

    CFlyVisual fly;
    fly.m_modelFile = (suitetest::freshDir("craft") + "/craft.ive").toStdString();
    EXPECT_FALSE(fly.place(osg::Vec3d(-2175436, 4385209, 4070142)));
    EXPECT_EQ(fly.craft(), nullptr);
    EXPECT_TRUE(suitetest::waitUntil([&] { return boxes.texts().size() == 2; }, 5000));
    EXPECT_TRUE(boxes.texts().value(1).contains("craft.ive"));
}

TEST(ReferenceDialog, SrsOriginNeedsThreeNumbers)
{
    const struct
    {
        const char* xml;
        bool ok;
        const char* x;
    } cases[] = {
        {"<a><b><SRSOrigin>1.5,2.5,3.5</SRSOrigin></b><SRSOrigin>7,8,9</SRSOrigin></a>", true, "1.5"},
        {"<a><SRSOrigin>420000,2880000</SRSOrigin></a>", false, ""},
        {"<a><SRSOrigin>1,2,3,9</SRSOrigin></a>", false, ""},
        {"<a><SRSOrigin>1,x,3</SRSOrigin></a>", false, ""},
        {"<a><other/></a>", false, ""},
        {"<a><SRSOrigin>1,2", false, ""},
    };
    for (const auto& c : cases) {
        QString fields[3], why;
        EXPECT_EQ(readSrsOriginFile(c.xml, fields, &why), c.ok) << c.xml;
        EXPECT_EQ(fields[0], QString(c.x)) << c.xml;
        EXPECT_EQ(why.isEmpty(), c.ok) << c.xml;
    }
    Boxes boxes;
    ImportReferCordDialog dialog(nullptr);
    const QString file = suitetest::freshDir("refer") + "/origin.xml";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write("<a><SRSOrigin>1,2</SRSOrigin></a>");
    out.close();
    EXPECT_FALSE(dialog.loadFile(file));
    EXPECT_EQ(dialog.m_xEdit->text(), "420000"); // fields unchanged
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST(Animations, OneWriteAndTheLastNameWins)
{
    const QString dir = suitetest::freshDir("animations");
    AnimationRecord a;
    a.name = "甲";
    a.id = "7";
    a.viewpoints.push_back({{1, 2, 3}, {4, 5, 6}, {0, 0, 1}});
    AnimationRecord b = a;
    b.id = "3";
    b.viewpoints.clear();
    QFile file(dir + "/test.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodeAnimations({a, b}));
    file.close();
    const QDateTime written = QFileInfo(file).lastModified();

    AnimationManager manager;
    manager.load(dir + "/test.xml");
    ASSERT_EQ(manager.animations().size(), 2u);
    EXPECT_EQ(manager.animations()[0].id, "0"); // renumbered
    EXPECT_EQ(manager.animations()[1].id, "1");
    EXPECT_EQ(manager.animations()[0].viewpoints[0].eye, osg::Vec3d(1, 2, 3)); // roles kept
    EXPECT_EQ(manager.animations()[0].viewpoints[0].centre, osg::Vec3d(4, 5, 6));
    EXPECT_EQ(QFileInfo(file).lastModified(), written); // loading writes nothing
    EXPECT_EQ(manager.nameList(), "甲,甲,");
    manager.selectAnimation("甲");
    EXPECT_TRUE(manager.currentAnimation().viewpoints.empty()); // the later one
    EXPECT_EQ(parseViewEye("1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2").size(), 2u);

    // A folder where the file should be: the write fails and nothing is half-written.
    manager.load(dir);
    EXPECT_FALSE(manager.saveAnimations());
    e3d::MessageCenter::RegistCommand(manager.m_managerKey, nullptr); // the manager goes
}

TEST(Animations, ASecondRecordingReplacesItsCaption)
{
    AnimationManager manager; // registered under its key, where the recorder finds it
    manager.load(suitetest::freshDir("recording") + "/test.xml");
    AnimationRecorder recorder;
    recorder.m_scene = new osg::Group();
    recorder.OnMessage("开始录制");
    const osg::ref_ptr<osg::Camera> first = recorder.m_hud;
    ASSERT_TRUE(first.valid());
    recorder.OnMessage("开始录制");
    EXPECT_NE(recorder.m_hud.get(), first.get());
    ASSERT_EQ(recorder.m_scene->getNumChildren(), 1u); // one caption, the new one
    EXPECT_EQ(recorder.m_scene->getChild(0), recorder.m_hud.get());
    recorder.OnMessage("停止录制:x,y:z");
    EXPECT_FALSE(recorder.m_hud.valid());
    EXPECT_EQ(recorder.m_scene->getNumChildren(), 0u);
    ASSERT_EQ(manager.animations().size(), 1u);
    EXPECT_EQ(manager.currentAnimation().name, "x,y:z");
    e3d::MessageCenter::RegistCommand(manager.m_managerKey, nullptr);
}
