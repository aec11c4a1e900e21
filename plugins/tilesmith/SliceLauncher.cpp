/*
 * Starts a separate slicing program when the tool is activated, then reports the tool as no longer
 * running. Active() gets the path from program() and hands it to launch(); if the start fails, the
 * reason launch() wrote goes to the console and into a message box.
 */
#include "SliceLauncher.h"

#include <engine/Console.h>
#include <engine/SceneHubLink.h>

#include <framekit/myMessageBox.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

CPtrlSliceTiles::CPtrlSliceTiles() : Gizmo("600 p_CMD_PTRLSLICETILES")
{
    name = "管线切片";
    toolTip = name;
    commandType = "工具";
    icon = QIcon(":/Tilesmith/images/TILES.png");
}

QString CPtrlSliceTiles::program()
{
    const QString set = qEnvironmentVariable("TILECUT_PROGRAM");
    return set.isEmpty() ? QStringLiteral("Ogs切片工具/Tilecut") : set;
}

bool CPtrlSliceTiles::launch(const QString& program, QString* why)
{
    const QFileInfo file(program);
    // The checks run left to right, so nothing is started unless the path names an executable
    // file. The program's working folder is this process's current folder.
    if (!file.isFile() || !file.isExecutable() || !QProcess::startDetached(file.absoluteFilePath(), {}, QDir::currentPath())) {
        *why = QStringLiteral("Tilecut 打开失败！（%1）").arg(program);
        return false;
    }
    return true;
}

void CPtrlSliceTiles::Active()
{
    e3d::SceneHubLink::Cmd("管线切片");
    setStatbarTip(QStringLiteral("管线切片：将高程或影像数据切片为Tms"));
    QString why;
    if (!launch(program(), &why)) {
        e3d::Console::Instance()->Message(why.toStdString());
        myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), why, MsgWarning, MsgButtonOk, true);
    }
    emit isrun(false);
}
