// The pipeline commands of the long-pipeline tool bar: "201 new pipeline "
// and "202 delete pipeline" hand the work to the station window
// (OnNewLine, OnDeleteLine) and uncheck their button, whatever it did.
#pragma once

#include <engine/CommandPlugin.h>
#include <scenehub/CommandHandler.h>

class Cnewpipeline : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    Cnewpipeline();
    void Execute() override;
};

class Cdeletepipeline : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    Cdeletepipeline();
    void Execute() override;
};
