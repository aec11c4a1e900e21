// "管线切片" (key "600 p_CMD_PTRLSLICETILES"): starts the outside slicing
// program, detached, and ends at once. The program is a setting: the
// environment's TILECUT_PROGRAM, else "Ogs切片工具/Tilecut" below the
// current folder.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

class CPtrlSliceTiles : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CPtrlSliceTiles();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override { emit isrun(false); }
    void InitInstance() override {}
    void ExitInstance() override {}

    static QString program();
    // Starts the program; false with the message shown when it cannot.
    static bool launch(const QString& program, QString* why);
};
