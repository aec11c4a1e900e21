// The five one-shot inspection commands: compute the anomalies of the
// shown observations ("303 comput diff "), write the report ("311 output
// report"), write the shapefiles ("312 output shape"), open the parameter
// dialog ("315 set para") and turn the view straight down with north up
// ("316 set viewpoint "). Each does its work in Execute() and unchecks its
// button; none becomes the current tool.
#pragma once

#include <engine/CommandPlugin.h>
#include <scenehub/CommandHandler.h>

class OneShotCommand : public e3d::CommandPlugin, public CXCommandHandler
{
public:
    OneShotCommand(const std::string& key, const std::string& display, const std::string& tip, const char* iconFile);

protected:
    void uncheck();
};

class CcomputDiff : public OneShotCommand
{
public:
    CcomputDiff();
    void Execute() override;
};

class Coutputreport : public OneShotCommand
{
public:
    Coutputreport();
    void Execute() override;
};

class Coutputshp : public OneShotCommand
{
public:
    Coutputshp();
    void Execute() override;
};

class CSetPara : public OneShotCommand
{
public:
    CSetPara();
    void Execute() override;
};

class CsetViewPoint : public OneShotCommand
{
public:
    CsetViewPoint();
    void Execute() override;
};
